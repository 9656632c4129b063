// The command dispatcher's place in the engine. Until the command modules exist, no command
// name is known; the dispatcher replaces this definition.

#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine/engine.h"

namespace engine {

commands::CmdResult Engine::dispatch(std::string_view name, const nlohmann::json& args) {
  (void)args;
  return util::fail("unknown command '" + std::string(name) + "'");
}

}  // namespace engine
