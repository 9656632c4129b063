#include "engine/analysis/true_peak.h"

#include <cmath>
#include <cstddef>

namespace analysis {

float true_peak(std::span<const float> x) {
  const std::size_t n = x.size();
  if (n < 4) return 0.0f;
  float peak = 0.0f;
  // Comparisons written as "v > peak" so that a NaN never becomes the peak.
  for (std::size_t i = 1; i + 2 < n; ++i) {
    const float y0 = x[i - 1], y1 = x[i], y2 = x[i + 1], y3 = x[i + 2];
    const float m1 = std::fabs(y1);
    if (m1 > peak) peak = m1;
    const float m2 = std::fabs(y2);
    // Quiet stretches cost this one comparison; a cubic between two samples can only reach
    // the peak when one of them is already near it.
    if ((m1 > m2 ? m1 : m2) < 0.7f * peak) continue;
    const float a = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
    const float b = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c = -0.5f * y0 + 0.5f * y2;
    const float d = y1;
    for (const float t : {0.25f, 0.5f, 0.75f}) {
      const float v = std::fabs(((a * t + b) * t + c) * t + d);
      if (v > peak) peak = v;
    }
  }
  return peak;
}

}  // namespace analysis
