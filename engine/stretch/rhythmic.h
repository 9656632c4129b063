#pragma once
// The rhythmic engine for drums and percussion: the source is cut at its hits, every hit is
// copied intact to where the time map puts it, and only the tail after each hit is stretched
// (by the phase vocoder) or, when too short or squeezed, copied and cut with a short fade.
// Neighbouring segments join with 2 ms crossfades. Caller's thread; allocates per call.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/stretch/time_map.h"

namespace stretch::rhythmic {

using Channels = std::vector<std::vector<float>>;

// C channels of exactly L samples; `transients` ascending source samples.
Channels render(const Channels& channels, const TimeMap& map, std::size_t L,
                std::span<const std::uint64_t> transients, double sample_rate);

}  // namespace stretch::rhythmic
