#include "video/lib/cuts.h"

#include <algorithm>
#include <cmath>

namespace video {

std::vector<double> cuts_from_differences(std::span<const std::pair<double, double>> pairs, double fps,
                                          double sensitivity) {
  const double s = sensitivity > 0.0 ? std::min(sensitivity, 1.0) : 0.0;
  const double threshold = 0.3 - 0.22 * s;
  const double ratio = 4.0 - 2.5 * s;

  // Half a second of frames on each side, but never fewer than 3.
  const double whole_fps = fps > 0.0 ? std::round(fps) : 0.0;
  const size_t count = pairs.size();
  const double half = std::floor(whole_fps / 2.0);
  const size_t radius = half > 3.0 ? static_cast<size_t>(std::min(half, static_cast<double>(count))) : 3;
  // Without a usable rate there is no frame grid to snap to.
  const bool snap = std::isfinite(fps) && fps > 0.0;

  std::vector<double> cuts;
  std::vector<double> around;
  for (size_t i = 0; i < count; ++i) {
    const auto [time, difference] = pairs[i];
    if (!(difference >= threshold)) continue;

    around.clear();
    const size_t lo = i > radius ? i - radius : 0;
    const size_t hi = std::min(i + radius + 1, count);
    for (size_t j = lo; j < hi; ++j) {
      if (j != i && !std::isnan(pairs[j].second)) around.push_back(pairs[j].second);
    }
    double median = 0.0;
    if (!around.empty()) {
      // The upper middle value for an even count.
      const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
      std::nth_element(around.begin(), middle, around.end());
      median = *middle;
    }
    if (difference < ratio * median + 0.02) continue;
    if (!cuts.empty() && time - cuts.back() < 0.5) continue;
    cuts.push_back(snap ? std::round(fps * time) / fps : time);
  }
  return cuts;
}

}  // namespace video
