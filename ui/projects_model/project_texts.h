#pragma once
// Texts the project views share: paths with the home folder as "~", project lengths, and the
// library folders of a library_get reply. Main thread only.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace app::projects {

// The path with the registered display prefix, else the home folder ($HOME), written short:
// "/home/ann/Music/Tembrix/Song" -> "~/Music/Tembrix/Song". A plain text test, not on path parts.
std::string tilde_path(std::string_view path);
// Registers `folder` to be written as `display` by tilde_path for the rest of the run (capture
// fixtures show their temporary library as "~/Music/Tembrix"). An empty folder clears it.
void register_display_prefix(std::string folder, std::string display);

// "—" up to 0.05 s; "3:07"; "1:00:00" from an hour on (whole seconds, halves away from zero).
std::string format_length(double seconds);

// tilde_path of each "path" text of the objects of a "folders" array; other elements skipped.
std::vector<std::string> folder_paths(const nlohmann::json& folders);

}  // namespace app::projects
