#pragma once
// The "strength" argument of the processing commands.

#include "engine/util/cmd_result.h"

namespace stretch::cmds {

// 0..1; a number above 1 is a percentage (30 and 0.3 are the same); absent or not a number
// is 1.
double strength_arg(const commands::Json& args);

}  // namespace stretch::cmds
