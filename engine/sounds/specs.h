#pragma once
// The catalogue entries of the twelve sound commands: names, descriptions and argument
// schemas, in their fixed order. Built afresh on every call.

#include <vector>

#include "engine/model/cmd_spec.h"

namespace sounds {

std::vector<commands::CmdSpec> specs();

}  // namespace sounds
