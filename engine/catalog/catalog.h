#pragma once
// The whole command catalogue: the core entries and the command modules' own lists, joined in
// one fixed order. Rebuilt at every call (nothing is cached); reads no engine or project state,
// so any thread may call it. Readers merge the library's entries in with library::with_specs.

#include <vector>

#include "engine/catalog/command_spec.h"

namespace commands {

std::vector<CmdSpec> specs();

}  // namespace commands
