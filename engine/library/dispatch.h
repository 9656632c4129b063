#pragma once
// The project library's commands, each a name with the function that answers it on a Host and
// where it may write files, in the catalogue's order.
// They run on the caller's thread outside the project edit wrapper; handlers take the
// engine's locks themselves.

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/model/cmd_files.h"
#include "engine/step_text/step_text.h"
#include "engine/util/cmd_result.h"

namespace library {

class Host;

struct HostCommand {
  std::string_view name;
  commands::CmdResult (*run)(Host& host, const commands::Json& args);
  // Copies, renames and trash elsewhere, the user's templates and a save to a folder the
  // caller names reach past the open project.
  commands::Files files = commands::Files::project;
  // The assistant's line for a call (step_text.h); null: the generic one.
  step_text::Line describe = nullptr;
};

inline constexpr std::size_t k_host_commands = 24;

// Every library command, once each.
const std::array<HostCommand, k_host_commands>& host_commands();

// The answer of the command named `name`; nullopt ("not mine") for a name not in the list.
commands::ModuleAnswer dispatch(Host& host, std::string_view name, const commands::Json& args);

}  // namespace library
