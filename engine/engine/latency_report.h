#pragma once
// Latency read-outs from the published plan: the "latency_get" report and the latency
// annotations of "project_get".

#include <nlohmann/json_fwd.hpp>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace pdc {

struct LatencyInfo;

// The "latency_get" command: takes the published info, then the engine lock for device names.
commands::CmdResult cmd_latency_get(engine::Engine& engine);

// Adds "latency_samples" to every device object of a project's JSON value and "latency"
// (project_latency) to the project.
void annotate_project(nlohmann::json& project, const LatencyInfo& info);
void annotate_device(nlohmann::json& device, const LatencyInfo& info);

// The project's "latency": {"total_samples", "total_ms"} of the plan.
nlohmann::json project_latency(const LatencyInfo& info);

// Samples as milliseconds rounded to 2 decimals; null when not finite.
nlohmann::json to_ms(std::uint64_t samples, double rate);

}  // namespace pdc
