#pragma once
// The command catalogue as the model's tool list: one tool per engine command, with the
// catalogue's description and argument schema, so every tool call is a command the engine
// runs. Built once per process and shared by every request.

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/cmd_spec.h"

namespace commands {
class CommandTable;
}

namespace assistant {

// Why `input` does not fit the tool's declared argument types, or none. The engine reads an
// argument of the wrong type as absent, so a call with one would answer success having done
// less than asked; the model is told instead. Time arguments may be texts ("bar 17").
std::optional<std::string> argument_error(const nlohmann::json& tool, const nlohmann::json& input);
// The tool named `name` in `tools`, or null.
const nlohmann::json* find_tool(const nlohmann::json& tools, std::string_view name);

// The served catalogue of `table` (what the control port offers) as tools, without the
// commands whose records are not for the assistant.
std::shared_ptr<const nlohmann::json> tools_from_specs(const commands::CommandTable& table);

}  // namespace assistant
