#pragma once
// Which commands touch files outside the open project (trash a project or template, save a
// copy elsewhere, write library presets and kits, export to a chosen folder). The assistant
// runs these only after the user confirms in the panel, whoever asked for them. Pure.

#include <nlohmann/json.hpp>
#include <string_view>

namespace model {
struct Project;
}

namespace assistant {

bool needs_confirmation(std::string_view name, const nlohmann::json& args, const model::Project& project);

}  // namespace assistant
