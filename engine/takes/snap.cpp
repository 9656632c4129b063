/*
 * Renders both takes around the wanted time and returns the sample time with the lowest cost, or
 * the wanted time when there is nothing to compare.
 */
#include "engine/takes/snap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/takes/comp_compile.h"

namespace takes::score {

double snap_zero(const TakeGroup& group, const graph::AudioTable& assets, std::size_t out, std::size_t in,
                 double rate, double t) {
  constexpr double k_reach = 0.006;  // seconds either side
  if (t >= group.length || t <= 0) return t;
  const double lo = std::max(t - k_reach, 0.0);
  const double hi = std::min(t + k_reach, group.length);
  if (hi <= lo) return t;
  const std::vector<float> a = plan::take_mono(group, out, assets, lo, hi, rate);
  const std::vector<float> b = plan::take_mono(group, in, assets, lo, hi, rate);
  const std::size_t n = std::min(a.size(), b.size());
  if (n < 2) return t;
  float best = std::numeric_limits<float>::max();
  double at = t;
  for (std::size_t j = 1; j < n; ++j) {
    const double x = lo + static_cast<double>(j) / rate;
    const bool crosses = (a[j - 1] <= 0.0f) != (a[j] <= 0.0f);
    // Lacking a crossing costs as much as 0.02 of extra amplitude, while distance adds about 0.002
    // at most and so mainly settles near ties. With 0.005 in both takes, a crossing costs 0.01 and
    // any other sample 0.03 before distance.
    const float cost = (crosses ? 0.0f : 0.02f) + std::abs(a[j]) + std::abs(b[j]) +
                       0.002f * static_cast<float>(std::abs(x - t) / k_reach);
    if (cost < best) {
      best = cost;
      at = x;
    }
  }
  return at;
}

}  // namespace takes::score
