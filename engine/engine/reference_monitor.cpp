/*
 * Reports the reference monitor as JSON, reading the engine's shared monitor state at its current
 * sample rate.
 */
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/reference/monitor.h"

namespace engine {

nlohmann::json Engine::reference_monitor() {
  return reference::monitor_json(shared_->monitor, shared_->sample_rate.load(std::memory_order_relaxed));
}

}  // namespace engine
