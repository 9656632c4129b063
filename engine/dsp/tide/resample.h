#pragma once
// Resampling a Tide patch into a user wavetable: the patch is played offline on one held
// note (without the sub, the unison stacks and the time-based effects, which cannot live in
// one cycle), the recording is cut into single-cycle frames, and the edits that put the new
// table on an oscillator are computed, with a loudness match against the old patch.
// Pure with respect to the project: each recording runs on a private Tide on the caller's
// thread (never the audio thread).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tide/user_tables.h"
#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace dsp::tide::resample {

struct RenderSpec {
  double tempo = 120;
  std::uint64_t frames = 32;  // wavetable frames wanted, 1..32
  float seconds = 2;          // how long the note is held (0.25..8)
  float sample_rate = 48000;
  std::uint8_t note = 36;
};

using State = std::optional<std::string_view>;

// The map with the sub, unison and time-based effects switched off.
ParamMap recording_params(const ParamMap& map);
// The mono recording of `map` as given (callers pass recording parameters).
std::vector<float> record(const ParamMap& map, State state, const RenderSpec& spec);
util::Result<recipes::UserTable> resample(const ParamMap& map, State state, const RenderSpec& spec,
                                          std::string name);
// The user slot (0..2) the table of oscillator `osc` (1..3) goes into.
std::size_t pick_slot(const ParamMap& map, State state, std::size_t osc);
// The edits that put slot `slot` on oscillator `osc` at the source's pitch; `clean` also
// switches off what the recording already holds.
ParamMap apply(const ParamMap& map, std::size_t osc, std::size_t slot, bool clean);
// The level_db that makes the new patch as loud as the old one (-36..24).
double matched_level(const ParamMap& old_map, State old_state, const ParamMap& new_map, State new_state,
                     const RenderSpec& spec);

}  // namespace dsp::tide::resample
