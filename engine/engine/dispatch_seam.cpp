// The command dispatcher's place in the engine: the router lives in the command library,
// which sits above the engine and installs itself here.

#include <nlohmann/json.hpp>
#include <string>

#include "engine/engine/engine.h"

namespace engine {

void Engine::set_dispatcher(Dispatcher dispatcher, TextDispatcher text) noexcept {
  dispatcher_.store(dispatcher, std::memory_order_release);
  text_dispatcher_.store(text, std::memory_order_release);
}

commands::CmdResult Engine::dispatch(std::string_view name, const nlohmann::json& args) {
  if (Dispatcher fn = dispatcher_.load(std::memory_order_acquire)) return fn(*this, name, args);
  return util::fail("unknown command '" + std::string(name) + "'");
}

}  // namespace engine
