#pragma once
// Normalising of time arguments before a command runs: the texts of the time arguments
// ("bar 17", "1:23.5", "end - 8 bars") become seconds, so handlers mostly see numbers.

#include <nlohmann/json_fwd.hpp>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

// Named with the timeline commands it serves; the engine calls it before every dispatch.
namespace commands::timeline_cmds {

// The arguments with the texts of "start", "end", "time", "from", "loop_start", "loop_end"
// and "first_downbeat" read as times and "length" as a length from "start", each stored as
// seconds; or the first reader error. Only top-level texts are read, and the engine lock is
// taken only when there is one. Without `from_is_time` "from" is kept as given: a bar number
// (meter_set) must stay a bar, a sender (videz_patch) a word. Any thread but an audio
// callback; the engine lock must not be held.
util::Result<nlohmann::json> time_range(engine::Engine& engine, const nlohmann::json& args,
                                        bool from_is_time);

}  // namespace commands::timeline_cmds
