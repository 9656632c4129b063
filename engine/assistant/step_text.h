#pragma once
// One plain line per engine command the assistant runs, for the chat and the undo history:
// built from the command's name, its arguments and the project before the command runs.
// Names and ids that do not resolve are shown as they stand. Pure.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/util/level_text.h"

namespace model {
struct Project;
}

namespace assistant::describe {

std::string describe_command(std::string_view name, const nlohmann::json& args,
                             const model::Project& project);
// A string unchanged; a number with `decimals` decimals, trailing zeros dropped; anything
// else as compact JSON.
std::string value_text(const nlohmann::json& value, int decimals);
// "?" when absent; "master"; the name of the track whose id or name (any case) it is.
std::string track_label(const model::Project& project, const nlohmann::json& arg);
using util::gain_text;
using util::pan_text;
// One send of a "sends" argument: "<bus> <level> dB".
std::string send_text(const model::Project& project, const nlohmann::json& send);
// A run of like steps folded into one line.
std::string step_run_label(std::string_view tool, const std::string& first, std::size_t count,
                           std::size_t failed);

}  // namespace assistant::describe
