#pragma once
// The waveform overviews of audio assets the views have asked for, by asset id: the ready
// ones, the requests in flight and the failures waiting to be asked again. Main thread.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace app::arrange {

// A clip's waveform overview: min and max per bin over the whole asset.
struct Peaks {
  std::vector<float> min;
  std::vector<float> max;
};
using PeaksPtr = std::shared_ptr<const Peaks>;

struct PeaksCache {
  std::unordered_map<std::string, PeaksPtr> ready;
  std::unordered_set<std::string> pending;
  // asset id → frame time of the failure (NaN until the first frame that asks after it)
  std::unordered_map<std::string, double> failed;

  // Forgets everything: a project built anew asks for its waveforms afresh.
  void clear() {
    ready.clear();
    pending.clear();
    failed.clear();
  }
};

}  // namespace app::arrange
