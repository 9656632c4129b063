#pragma once
// The reference panel's screenshot fixtures: the words beginning with "reference" show the
// reference tab with the demo song (or, for "reference-bad", a file that cannot be decoded)
// added as a reference; "reference-ab" then flips to it and "reference-match" matches the mix
// to it. Main thread, at start-up.

#include <string_view>

namespace app::app {
struct App;
}

namespace app::capture {

void start_reference_fixture(::app::app::App& app, std::string_view fixture);

}  // namespace app::capture
