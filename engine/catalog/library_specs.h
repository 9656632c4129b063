#pragma once
// The project library's catalogue entries and the rule that merges them into a catalogue:
// they take the place of the core catalogue's project_new, project_save and project_load.

#include <vector>

#include "engine/catalog/command_spec.h"

namespace library {

// The library's entries in their own order, built afresh at every call.
std::vector<commands::CmdSpec> specs();

// The catalogue with every entry that shares a name with the library removed and the library's
// whole list inserted, as one block, where the first such entry stood (at the end when none).
std::vector<commands::CmdSpec> with_specs(std::vector<commands::CmdSpec> catalog);

}  // namespace library
