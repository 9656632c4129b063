#pragma once
// The command catalogue as the model's tool list: one tool per engine command, with the
// catalogue's description and argument schema, so every tool call is a command the engine
// runs. Built once per process and shared by every request.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/cmd_spec.h"

namespace commands {
class CommandTable;
}

namespace assistant {

// The one command the model is not offered (its answer is a wall of numbers).
inline constexpr const char* k_withheld_command = "asset_peaks";

// {"description", "input_schema", "name"}; none for the withheld command.
std::optional<nlohmann::json> command_spec_to_tool(commands::CmdSpec spec);
nlohmann::json tools_from_specs(std::vector<commands::CmdSpec> specs);
// Why `input` does not fit the tool's declared argument types, or none. The engine reads an
// argument of the wrong type as absent, so a call with one would answer success having done
// less than asked; the model is told instead. Time arguments may be texts ("bar 17").
std::optional<std::string> argument_error(const nlohmann::json& tool, const nlohmann::json& input);
// The tool named `name` in `tools`, or null.
const nlohmann::json* find_tool(const nlohmann::json& tools, std::string_view name);

// The served catalogue of `table` (what the control port offers) as tools.
std::shared_ptr<const nlohmann::json> tools_from_table(const commands::CommandTable& table);

}  // namespace assistant
