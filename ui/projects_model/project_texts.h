#pragma once
// Texts the project views share: paths with the home folder as "~", project lengths, and the
// library folders of a library_get reply.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace app::projects_ui {

// A folder the window writes under another name (capture fixtures show their temporary library
// as "~/Music/Tembrix"); none while `folder` is empty.
struct DisplayPrefix {
  std::string folder;
  std::string display;
};

// The path with `prefix`, else the home folder ($HOME), written short:
// "/home/ann/Music/Tembrix/Song" -> "~/Music/Tembrix/Song". A plain text test, not on path parts.
std::string tilde_path(std::string_view path, const DisplayPrefix& prefix = {});

// "—" up to 0.05 s; "3:07"; "1:00:00" from an hour on (whole seconds, halves away from zero).
std::string format_length(double seconds);

}  // namespace app::projects_ui

namespace app::firstrun {

// tilde_path of each "path" text of the objects of a "folders" array; other elements skipped.
std::vector<std::string> folder_paths(const nlohmann::json& folders,
                                      const projects_ui::DisplayPrefix& prefix = {});

}  // namespace app::firstrun
