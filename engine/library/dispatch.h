#pragma once
// The library's command handler, behind its command records: it answers the project
// library's names and "not mine" (nullopt) to every other. Runs on the caller's thread
// outside the project edit wrapper; handlers take the engine's locks themselves.

#include <string_view>

#include "engine/util/cmd_result.h"

namespace library {

class Host;

commands::ModuleAnswer dispatch(Host& host, std::string_view name, const commands::Json& args);

}  // namespace library
