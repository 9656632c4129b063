#pragma once
// A capture fed from several stretches of a song: each isolated on its own (or as the song
// commands isolated it), weighted by how cleanly it came out, brought to one loudness and
// laid end to end on the 512-sample block grid; and the excitation built region by region.
// Pure; the capture thread.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/excite.h"
#include "engine/tonecast/scan/isolate.h"
#include "engine/util/result.h"

namespace tonecast::multi {

struct RegionInput {
  std::vector<float> left, right;             // at the source rate; empty when `isolated` is given
  std::optional<isolate::Isolated> isolated;  // already taken out of the mix
  float weight = 0;                           // 0 or less: the isolation's confidence
  // The player's DI of this region, sample-aligned with it: at the source rate with `left`,
  // at 48000 Hz with `isolated`.
  std::optional<std::vector<float>> di;
};

struct Regions {
  std::vector<RegionInput> entries;
  std::optional<isolate::Isolated> first;  // replaces the job's own isolation of its section
  float first_weight = 0;
};

struct Merged {
  isolate::Isolated isolated;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // empty for one region
  // The DIs laid out as the regions are, when every merged region has one (48000 Hz).
  std::optional<std::vector<float>> di;
};

// An isolation with the weight it counts for in a merge.
using Weighted = std::pair<isolate::Isolated, float>;

// True when the isolation holds at least half a second (24000 samples) and one usable block.
bool usable(const isolate::Isolated& iso);
// The usable entries, in order.
std::vector<Weighted> keep_usable(std::vector<Weighted> entries);
// How each entry was isolated, in order.
std::vector<std::string> descriptions(const std::vector<Weighted>& entries);

// `first_di`: the DI of the first section at 48000 Hz, or none.
util::Result<Merged> merge(isolate::Isolated own, Regions regions, bool bass, isolate::Option mode,
                           float rate, std::optional<std::vector<float>> first_di = std::nullopt);

excite::Excitation excitation(const std::vector<float>& target,
                              const std::vector<std::pair<std::size_t, std::size_t>>& spans, bool bass,
                              const std::optional<excite::Register>& reg);

}  // namespace tonecast::multi
