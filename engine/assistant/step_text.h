#pragma once
// One plain line per engine command the assistant runs, for the chat and the undo history:
// built from the command's arguments and the project before the command runs, by the line
// its record carries (engine/step_text), else from its name and first arguments. Pure.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/step_text/step_text.h"
#include "engine/util/level_text.h"

namespace model {
struct Project;
}
namespace commands {
struct Command;
}

namespace assistant::describe {

// The line of a call of `name`, which `record` answers (null: a name no record answers): the
// record's line when it has one and the call used its own name, else the name spaced with its
// first three arguments.
std::string describe_command(const commands::Command* record, std::string_view name,
                             const nlohmann::json& args, const model::Project& project);
using util::gain_text;
using util::pan_text;
// The line a run of calls of `name` folds into, which `record` answers (null: a name no
// record answers): the record's when it has one and the call used its own name (the run
// folds the record's own lines), else null.
step_text::RunLine describe_run_of(const commands::Command* record, std::string_view name);
// A run of `count` like steps folded into one line, from the first step's line: by `run`
// (`describe_run_of` the steps' command), else the first line and how many more like it.
std::string step_run_label(step_text::RunLine run, const std::string& first, std::size_t count,
                           std::size_t failed);

}  // namespace assistant::describe
