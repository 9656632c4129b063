#pragma once
// Catalogue entries of the automation and marker commands, in catalogue order.

#include <vector>

#include "engine/model/cmd_spec.h"

namespace commands::automation_cmd {

std::vector<commands::CmdSpec> specs();

}  // namespace commands::automation_cmd
