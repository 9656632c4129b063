#pragma once
// The catalogue entries of the thirteen Tide commands, in their fixed order.

#include <vector>

#include "engine/catalog/command_spec.h"

namespace commands::tide {

std::vector<CmdSpec> specs();

}  // namespace commands::tide
