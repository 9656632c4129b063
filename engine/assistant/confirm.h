#pragma once
// Whether a step touches files outside the open project (trash a project or template, save a
// copy elsewhere, write library presets and kits, export to a chosen folder), read from the
// command's record. The assistant runs these only after the user confirms in the panel,
// whoever asked for them. Pure.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace commands {
struct Command;
}
namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace assistant {

// False for a null record (a command the engine does not know, which it refuses anyway).
bool needs_confirmation(const commands::Command* command, const nlohmann::json& args,
                        const model::Project& project);
// The record of the command `name` (its own name or an alias) in `engine`'s table, or null.
const commands::Command* command_record(const engine::Engine& engine, std::string_view name);

}  // namespace assistant
