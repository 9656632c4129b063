#pragma once
// The engine as the control port drives it: commands go to Engine::command, the meters come
// from the engine's shared audio state, the catalogue is the engine's command table.

#include <memory>

#include "engine/control/backend.h"

namespace engine {
class Engine;
}

namespace control {

class EngineBackend : public Backend {
 public:
  explicit EngineBackend(std::shared_ptr<engine::Engine> engine);

  // Control thread; blocks for the engine lock as long as the command runs.
  commands::CmdResult command(std::string_view name, nlohmann::json args) override;
  // Control thread; as command, with the engine writing the text.
  util::Result<std::string> command_text(std::string_view name, nlohmann::json args) override;
  // Control thread; never waits for the engine lock.
  nlohmann::json meters() override;
  // Control thread. Every record's schema in table order.
  std::vector<commands::CmdSpec> catalog() override;

 private:
  std::shared_ptr<engine::Engine> engine_;
};

}  // namespace control
