#pragma once
// Cutting one audio clip into windows onto its own audio, one per sounding region, as strip
// silence and phrase levelling do: nothing is rendered, the copies only show less of the same
// source. Engine lock held by the caller.

#include <cstdint>
#include <utility>
#include <vector>

namespace model {
struct Clip;
struct Project;
}  // namespace model

namespace commands {

// (start, end) sample positions in the clip's audio at the engine rate, end exclusive.
using SampleRegions = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// The mono mix of a clip's audio as the listener hears its level: the mean of the channels
// times the clip gain (silence at -60 dB and below).
std::vector<float> heard_mono(const std::vector<std::vector<float>>& channels, double gain_db);

// One full copy of `clip` per region, in region order, showing just that region with fades of
// at most `fade_in_max` and `fade_out_max` seconds (and at most half its length). The first
// keeps the clip's id, the others get fresh ones.
std::vector<model::Clip> region_clips(const model::Clip& clip, const SampleRegions& regions, double rate,
                                      double fade_in_max, double fade_out_max);

// Puts `pieces` in place of the clip at (track index, clip index), in their order.
void replace_clip(model::Project& project, std::pair<std::size_t, std::size_t> place,
                  std::vector<model::Clip> pieces);

}  // namespace commands
