#pragma once
// The project library's commands, each written whole in one row (its catalogue entry, the
// function that answers it on a Host, where it may write files, the assistant's line, the
// usage feature and what it does to the open project), in the catalogue's order;
// engine/library_engine makes the engine's records of them.
// They run on the caller's thread outside the project edit wrapper; handlers take the
// engine's locks themselves.

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/model/cmd_files.h"
#include "engine/model/cmd_project.h"
#include "engine/model/cmd_spec.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/feature_of.h"
#include "engine/util/cmd_result.h"

namespace library {

class Host;

struct HostCommand {
  commands::CmdSpec spec;  // name, description, argument schema, read-only flag
  commands::CmdResult (*run)(Host& host, const commands::Json& args);
  // Copies, renames and trash elsewhere, the user's templates and a save to a folder the
  // caller names reach past the open project.
  commands::Files files = commands::Files::project;
  // The assistant's line for a call (step_text.h); null: the generic one.
  step_text::Line describe = nullptr;
  // The usage feature a call counts as (engine/usage); null: not counted.
  usage::FeatureOf feature = nullptr;
  // What a successful call does to the open project: project_new, project_load and
  // project_restore put another in its place.
  commands::OnProject on_project = commands::OnProject::keeps;
};

inline constexpr std::size_t k_host_commands = 24;

// Every library command, once each, built at the first call.
const std::vector<HostCommand>& host_commands();
// The library's entries in their order.
std::vector<commands::CmdSpec> specs();

// The answer of the command named `name`; nullopt ("not mine") for a name not in the list.
commands::ModuleAnswer dispatch(Host& host, std::string_view name, const commands::Json& args);

}  // namespace library
