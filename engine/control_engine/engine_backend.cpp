#include "engine/control_engine/engine_backend.h"

#include <utility>

#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/engine/render_jobs.h"

namespace control {

EngineBackend::EngineBackend(std::shared_ptr<engine::Engine> engine, std::chrono::milliseconds job_after)
    : engine_(std::move(engine)), job_after_(job_after) {}

commands::CmdResult EngineBackend::command(std::string_view name, nlohmann::json args) {
  return engine_->command(name, std::move(args));
}

util::Result<std::string> EngineBackend::command_text(std::string_view name, nlohmann::json args) {
  const auto& table = engine_->services().commands;
  const commands::Command* record = table ? table->find(name) : nullptr;
  if (record != nullptr && record->renders)
    return engine_->render_jobs().run(*engine_, name, std::move(args), job_after_);
  return engine_->command_text(name, std::move(args));
}

// The engine's meters snapshot (transport, levels, latency), read without the engine lock.
nlohmann::json EngineBackend::meters() { return engine_->meters(); }

std::vector<commands::CmdSpec> EngineBackend::catalog() {
  const auto& table = engine_->services().commands;
  return table ? table->specs() : std::vector<commands::CmdSpec>{};
}

}  // namespace control
