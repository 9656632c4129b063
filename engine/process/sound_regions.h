#pragma once
// The stretches of a signal that sound: 10 ms chunks whose peak reaches a threshold, split by
// quiet runs of at least a minimum length, each padded on both sides. Offline, any thread.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace process {

// (start, end) sample positions, end exclusive, ascending and disjoint.
std::vector<std::pair<std::uint64_t, std::uint64_t>> sound_regions(std::span<const float> x, float rate,
                                                                   float threshold_db, float min_silence_ms,
                                                                   float pad_ms);

}  // namespace process
