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
#include "engine/tonecast/capture/isolate.h"
#include "engine/util/result.h"

namespace tonecast::multi {

struct RegionInput {
  std::vector<float> left, right;             // at the source rate; empty when `isolated` is given
  std::optional<isolate::Isolated> isolated;  // already taken out of the mix
  float weight = 0;                           // 0 or less: the isolation's confidence
};

struct Regions {
  std::vector<RegionInput> entries;
  std::optional<isolate::Isolated> first;  // replaces the job's own isolation of its section
  float first_weight = 0;
};

struct Merged {
  isolate::Isolated isolated;
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // empty for one region
};

util::Result<Merged> merge(isolate::Isolated own, Regions regions, bool bass, isolate::Mode mode, float rate);

excite::Excitation excitation(const std::vector<float>& target,
                              const std::vector<std::pair<std::size_t, std::size_t>>& spans, bool bass,
                              const std::optional<excite::Register>& reg);

}  // namespace tonecast::multi
