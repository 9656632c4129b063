#pragma once
// A command's result: a JSON value, or a user-facing error text.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace commands {

using CmdResult = util::Result<nlohmann::json>;

}  // namespace commands
