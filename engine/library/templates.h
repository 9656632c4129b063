#pragma once
// Project templates: four built in (empty, singer-songwriter, band, beat) and those the user
// saved as project files in the settings folder's "templates". project_new builds from them.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/project.h"
#include "engine/util/result.h"

namespace library {

class Host;
class StateAccess;

// <settings folder>/templates, or none without a settings folder. Takes the library lock.
std::optional<std::filesystem::path> templates_dir(Host& host);
// (name, file) of every "<name>.json" there, sorted by name, then path.
std::vector<std::pair<std::string, std::filesystem::path>> saved_templates(Host& host);
// Trimmed, lower-cased, "_" and spaces made "-": how names are matched with the built-ins.
std::string template_key(std::string_view name);

// The template project for a project_new "template" argument whose key is not "empty": a
// built-in one by key, else a saved one by lower-cased name. Caller holds the state lock
// (`access`); the library lock is taken inside.
util::Result<model::Project> build_template(Host& host, StateAccess& access, const std::string& argument);

// templates_list {} -> {"templates": [...]}; never fails.
nlohmann::json templates_list(Host& host);
// template_save {"name"} -> {"saved", "file", "tracks"}.
util::Result<nlohmann::json> template_save(Host& host, const nlohmann::json& args);
// template_trash {"name", "confirm"} -> {"trashed"}.
util::Result<nlohmann::json> trash_template(Host& host, const nlohmann::json& args);

}  // namespace library
