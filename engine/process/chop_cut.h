#pragma once
// Cutting a mono recording into the cuts of a Chop (or of a Salvage record): by sung notes, by
// attacks or by an even beat grid; the longest and loudest cuts win when there are too many.
// Pure functions of their arguments, on the command thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "engine/model/chop_state.h"

namespace analysis {
struct PitchTrack;
}

namespace dsp::chop {

struct Notes {};
struct Transients {};
struct Grid {
  double beats = 0.5;  // beats per cut
  double bpm = 120;
};
using How = std::variant<Notes, Transients, Grid>;

// At most `wanted` cuts (brought into 1..48), in time order, never overlapping; each was
// longer than 60 ms and louder than 1 % of the peak (RMS) before its start moved onto a
// rising zero crossing within 2 ms. Empty for silence or audio too short to cut.
std::vector<Slice> slice_audio(std::span<const float> mono, const How& how, std::size_t wanted,
                               float sample_rate);

// The median pitch (upper median) of the voiced frames between two sample positions; none
// when fewer than 3 frames, or fewer than 30 % of the span's frames, are voiced.
std::optional<float> pitch_of(const analysis::PitchTrack& track, std::uint64_t start, std::uint64_t end);

}  // namespace dsp::chop
