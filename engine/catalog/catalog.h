#pragma once
// The whole command catalogue: the core entries and the command modules' own lists, joined in
// one fixed order. Rebuilt at every call (nothing is cached); reads no engine or project state,
// so any thread may call it. Readers merge the library's entries in with library::with_specs.

#include <string_view>
#include <vector>

#include "engine/catalog/command_spec.h"

namespace commands {

std::vector<CmdSpec> specs();

// A command module's own entries, in its order.
using SpecList = std::vector<CmdSpec> (*)();

// Puts a module's list into its fixed slot of the catalogue ("export", "track_clone", ...);
// false for a module name the catalogue has no slot for. Called once at start-up.
bool install_specs(std::string_view module, SpecList list) noexcept;

}  // namespace commands
