#pragma once
// Normalising of time arguments before a command runs: the texts of the time arguments
// ("bar 17", "1:23.5", "end - 8 bars") become seconds, so handlers mostly see numbers.

#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/util/result.h"

namespace engine {
class Engine;
}

namespace timeline_cmds {

// The arguments with the texts of "start", "end", "time", "from", "loop_start", "loop_end"
// and "first_downbeat" read as times and "length" as a length from "start", each stored as
// seconds; or the first reader error. Only top-level texts are read, and the engine lock is
// taken only when there is one. A command whose "from" names a bar (meter_set) keeps it as
// given: a bar number must stay a bar, and its handler reads it. Any thread but an audio
// callback; the engine lock must not be held.
util::Result<nlohmann::json> time_range(engine::Engine& engine, std::string_view command,
                                        const nlohmann::json& args);

}  // namespace timeline_cmds
