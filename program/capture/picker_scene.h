#pragma once
// Screenshot scenes of the device picker: a request "key" or "key=value" given at start-up is
// served once, on the seventh overlay frame with the sound list present: the first instrument
// track is selected and scrolled to, then "pick-fx" opens its effect picker, "pick-inst" its
// instrument picker, "inst-slot" nothing more, and any other key the effect picker replacing its
// first effect; an open picker then searches for the value. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace app::app {
struct App;
}

namespace app::capture {

// "key=value" split at its first "=" (no "=": the whole text is the key).
std::pair<std::string, std::string> split_scene(const std::string& request);

// One frame: `frame` is the overlay frame counter after this frame's increment. Asks for the
// sound list while a request waits for it; takes the request once served. A project without an
// instrument track takes the request and does nothing.
void serve_picker_scene(app::App& app, std::optional<std::string>& request, std::uint32_t frame);

}  // namespace app::capture
