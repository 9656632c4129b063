/*
 * Passes the control port's calls on to the engine. For text answers it first looks the command up
 * in the engine's table, which decides between a render job and a direct call. The only state is
 * the shared engine pointer and the time limit for renders.
 */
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

namespace {

const commands::Command* record_of(const engine::Engine& engine, std::string_view name) {
  // The services may hold no table, so null means either no table or no command of that name.
  const auto& table = engine.services().commands;
  return table ? table->find(name) : nullptr;
}

}  // namespace

util::Result<std::string> EngineBackend::command_text(std::string_view name, nlohmann::json args) {
  const commands::Command* record = record_of(*engine_, name);
  // A name without a record goes to the direct call below, so the engine itself answers for it.
  if (record != nullptr && record->renders)
    return engine_->render_jobs().run(*engine_, name, std::move(args), job_after_);
  return engine_->command_text(name, std::move(args));
}

bool EngineBackend::waits(std::string_view name) {
  const commands::Command* record = record_of(*engine_, name);
  // An unknown name counts as a command that does not wait.
  return record != nullptr && record->waits;
}

// The engine's meters snapshot (transport, levels, latency), read without the engine lock.
nlohmann::json EngineBackend::meters() { return engine_->meters(); }

std::vector<commands::CmdSpec> EngineBackend::catalog() {
  const auto& table = engine_->services().commands;
  return table ? table->specs() : std::vector<commands::CmdSpec>{};
}

}  // namespace control
