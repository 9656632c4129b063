#pragma once
// The phase-vocoder engine of the poly mode: stretches any material along a time map in
// several resolutions at once (one FFT size per frequency band, all sharing one synthesis
// hop), with phases carried as unit phasors under identity phase locking, and with the
// attacks protected (they play at the source's speed and keep the source's phases in the
// bins whose energy jumps). The rhythmic engine uses it for the tails between hits.
//
// Runs on the caller's thread (a command thread or the warp edit's render step), never on
// the audio thread; allocates everything per call.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/stretch/time_map.h"

namespace stretch::pvoc {

using Channels = std::vector<std::vector<float>>;

// The map rewritten so that `pre` samples before and `post` after each usable transient
// play 1:1: (source, output) anchors strictly increasing in both, and the source positions
// of the attacks kept. S and L are the source and output lengths in samples.
struct Protected {
  std::vector<std::pair<double, double>> anchors;
  std::vector<std::uint64_t> onsets;
};
Protected protect(const TimeMap& map, std::span<const std::uint64_t> transients, double pre, double post,
                  double S, double L);

// C channels of exactly L samples. `sizes` descending, one more than `edges` (Hz,
// ascending); the synthesis hop is the last size / 4.
Channels render(const Channels& channels, const TimeMap& map, std::size_t L,
                std::span<const std::size_t> sizes, std::span<const double> edges, double sample_rate,
                std::span<const std::uint64_t> transients);

}  // namespace stretch::pvoc
