#pragma once
// The answer of a command: a JSON value (for most commands an object) or a user-facing
// error text. Command code works in nlohmann JSON; keys of a value come out in byte order.

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/util/result.h"

namespace commands {

using Json = nlohmann::json;
using CmdResult = util::Result<Json>;

// What a module dispatcher answers: nullopt for "not mine", so the name goes on down the
// chain; an error answer is final.
using ModuleAnswer = std::optional<CmdResult>;

inline CmdResult error(std::string message) { return util::fail(std::move(message)); }

}  // namespace commands
