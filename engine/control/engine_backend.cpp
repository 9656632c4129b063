#include "engine/control/engine_backend.h"

#include <utility>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/pdc/layout.h"

namespace control {

EngineBackend::EngineBackend(std::shared_ptr<engine::Engine> engine) : engine_(std::move(engine)) {}

commands::CmdResult EngineBackend::command(std::string_view name, nlohmann::json args) {
  return engine_->command(name, std::move(args));
}

// The transport facts the shared audio state and the published plan hold, read without the
// engine lock. The level readings ("master", "tracks") join when the engine keeps them.
nlohmann::json EngineBackend::meters() {
  io::Shared& shared = engine_->shared();
  const double rate = shared.sample_rate.load(std::memory_order_relaxed);
  const auto position = shared.position.load(std::memory_order_relaxed);
  const std::shared_ptr<const pdc::LatencyInfo> latency = engine_->latency();
  return nlohmann::json{{"playing", shared.playing.load(std::memory_order_acquire)},
                        {"recording", shared.recording.load(std::memory_order_acquire)},
                        {"count_in", false},
                        {"position", rate > 0 ? static_cast<double>(position) / rate : 0.0},
                        {"latency_samples", latency ? latency->total : 0},
                        {"cpu", shared.load.load(std::memory_order_relaxed)},
                        {"undo_depth", engine_->undo_depth()}};
}

}  // namespace control
