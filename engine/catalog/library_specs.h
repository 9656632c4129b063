#pragma once
// The project library's catalogue entries; its records (engine/library_engine) take their
// schemas from here.

#include <vector>

#include "engine/catalog/command_spec.h"

namespace library {

// The library's entries in their own order, built afresh at every call.
std::vector<commands::CmdSpec> specs();

}  // namespace library
