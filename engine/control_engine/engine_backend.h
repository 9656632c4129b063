#pragma once
// The engine as the control port drives it: commands go to Engine::command (a command whose
// record renders the song runs as a render job, engine/engine/render_jobs.h), the meters come
// from the engine's shared audio state, the catalogue is the engine's command table.

#include <chrono>
#include <memory>

#include "engine/control/backend.h"

namespace engine {
class Engine;
}

namespace control {

class EngineBackend : public Backend {
 public:
  // `job_after`: how long a render runs before the port answers with its job instead.
  explicit EngineBackend(std::shared_ptr<engine::Engine> engine,
                         std::chrono::milliseconds job_after = std::chrono::milliseconds(2500));

  // Control thread (or a reader thread for a command that waits); blocks for the engine lock
  // as long as the command runs.
  commands::CmdResult command(std::string_view name, nlohmann::json args) override;
  // Control thread; as command, with the engine writing the text. A command that renders
  // the song holds the thread at most `job_after`: a longer render answers with its job and
  // goes on in the background.
  util::Result<std::string> command_text(std::string_view name, nlohmann::json args) override;
  // Any thread: the record's `waits` field.
  bool waits(std::string_view name) override;
  // Control thread; never waits for the engine lock.
  nlohmann::json meters() override;
  // Control thread. Every record's schema in table order.
  std::vector<commands::CmdSpec> catalog() override;

 private:
  std::shared_ptr<engine::Engine> engine_;
  std::chrono::milliseconds job_after_;
};

}  // namespace control
