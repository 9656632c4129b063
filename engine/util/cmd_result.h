#pragma once
// The answer of a command: a JSON value (for most commands an object) or a user-facing
// error text. Command code works in nlohmann JSON; keys of a value come out in byte order.
// Only the forward declarations here, since the engine header carries this type.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/util/result.h"

namespace commands {

using Json = nlohmann::json;
using CmdResult = util::Result<Json>;

// What a module's shared handler answers: nullopt for a name it does not know (its command
// record then answers "unknown command"); an error answer is final.
using ModuleAnswer = std::optional<CmdResult>;

// An error answer; converts to CmdResult and to util::Status.
inline util::Error error(std::string message) { return util::fail(std::move(message)); }

}  // namespace commands
