#pragma once
// "phase_check": two recordings of one source (snare top and bottom, kick in and out, DI and
// amp, close and room mic) compared for polarity and timing, with a plain recommendation.
// Only reads the project; each render takes the engine lock for its own reading steps.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace phase_cmd {

struct Comparison {
  double correlation = 0.0;          // as they are
  std::int64_t best_shift = 0;       // samples; positive when b is later
  double correlation_at_best = 0.0;  // at the best shift, by the same norm
  double sum_vs_flip_db = 0.0;       // sum over difference
};

// phase_check's answer.
commands::CmdResult phase_check(engine::Engine& engine, const commands::Json& args);

// Shifts lo … hi (samples) of b against a; with hi < lo only the unshifted correlation.
Comparison compare_in(std::span<const float> a, std::span<const float> b, std::int64_t lo, std::int64_t hi);
// Whether a track name names a far microphone (overheads, room, ambience).
bool is_far_mic(std::string_view name);
// The text under `key`, or "<key> is required: a track id or name".
util::Result<std::string> required_track(const commands::Json& args, std::string_view key);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace phase_cmd
