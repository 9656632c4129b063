#pragma once
// The commands that read and change the library's own settings (folders, reopening, autosave),
// and the relocation of a recent entry when a project was moved by hand.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/util/result.h"

namespace library {

class Host;

// {"folders", "new_projects_go_to", "reopen_last", "autosave", "autosave_minutes",
// "autosave_keep", "recent", "settings_file"}. Takes the library lock.
nlohmann::json library_get(Host& host);
// Checks every argument first (nothing changes on a refusal), then applies and writes the
// settings; answers library_get.
util::Result<nlohmann::json> library_set(Host& host, const nlohmann::json& args);
// The recent entry of `old_folder` gives its place and opened time to one for `new_folder`.
util::Status relocate_recent(Host& host, const std::string& old_folder, const std::string& new_folder,
                             const std::string& name);

}  // namespace library
