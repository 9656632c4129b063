#pragma once
// Slices of a stem: the background level around an onset, where a hit dies out, and cutting
// a range of channels with raised-cosine fades. Pure functions, any thread; positions are
// samples at 44.1 kHz.

#include <cstdint>
#include <utility>
#include <vector>

namespace content::extract::slice {

using Channels = std::vector<std::vector<float>>;

// The 15th percentile of the non-silent 10 ms RMS levels within 2 s either side of `onset`.
float floor_at(const std::vector<float>& x, uint64_t onset);
// (end, died): where the hit from `onset` falls quiet for three 5 ms blocks in a row, looking
// no further than `limit`.
std::pair<uint64_t, bool> plan_end(const std::vector<float>& x, uint64_t onset, uint64_t limit, float floor);

Channels copy_range(const Channels& channels, uint64_t from, uint64_t to);
// Samples from … to − 1 of each channel with a fade-in and fade-out (first and last samples 0).
Channels render(const Channels& channels, uint64_t from, uint64_t to, uint64_t fade_in, uint64_t fade_out);

}  // namespace content::extract::slice
