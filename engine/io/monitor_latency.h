#pragma once
// "monitor_latency": how late a performer hears their own input through a track, in samples
// and milliseconds, and where it comes from (the audio device, the buffer, latency-adding
// plugins on the way, delay compensation), with plain advice. Reads only.

#include <nlohmann/json_fwd.hpp>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace commands {
struct CmdSpec;
}
namespace engine {
class Engine;
}

namespace commands::monitor_latency {

// Any thread, no lock held: the device list and the plan's latencies are read first, then the
// project under the engine lock.
commands::CmdResult monitor_latency(engine::Engine& engine, const nlohmann::json& args);

commands::CommandList command_list();

}  // namespace commands::monitor_latency
