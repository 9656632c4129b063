#pragma once
// The project library's commands, each a name with the function that answers it on a Host.
// They run on the caller's thread outside the project edit wrapper; handlers take the
// engine's locks themselves.

#include <array>
#include <cstddef>
#include <string_view>

#include "engine/util/cmd_result.h"

namespace library {

class Host;

struct HostCommand {
  std::string_view name;
  commands::CmdResult (*run)(Host& host, const commands::Json& args);
};

inline constexpr std::size_t k_host_commands = 24;

// Every library command, once each.
const std::array<HostCommand, k_host_commands>& host_commands();

// The answer of the command named `name`; nullopt ("not mine") for a name not in the list.
commands::ModuleAnswer dispatch(Host& host, std::string_view name, const commands::Json& args);

}  // namespace library
