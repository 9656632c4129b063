#pragma once
// Where the demos keep the material they make: a folder of this user's only. Main thread.

#include <filesystem>
#include <string_view>

namespace app::capture {

// `name` in $XDG_RUNTIME_DIR, else in this user's private temporary folder (mode 0700, checked
// to be the user's own); both are kept between runs. Empty when none can be made.
std::filesystem::path demo_folder(std::string_view name);

}  // namespace app::capture
