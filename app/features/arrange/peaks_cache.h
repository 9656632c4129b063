#pragma once
// The waveform overviews of audio assets the views have asked for, by asset id: the ready
// ones, the requests in flight and the failures waiting to be asked again. Main thread.

#include <cmath>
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
  // asset id → frame time of the failure (NaN from the reply until `stamp_failures`, or the
  // first frame that asks after it, gives it its frame's time)
  std::unordered_map<std::string, double> failed;

  // Gives the failures that this frame's replies marked the frame's time, so that each is asked
  // again 2 s after the frame that learnt of it, drawn in between or not.
  void stamp_failures(double frame_time) {
    for (auto& [asset, at] : failed)
      if (std::isnan(at)) at = frame_time;
  }

  // Forgets the requests in flight and the failures, so that each asset is asked for afresh,
  // as when another project takes the window.
  void forget_requests() {
    pending.clear();
    failed.clear();
  }
  // Forgets everything: a project built anew asks for its waveforms afresh.
  void clear() {
    ready.clear();
    forget_requests();
  }
};

}  // namespace app::arrange
