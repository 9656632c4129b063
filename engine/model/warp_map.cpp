#include "engine/model/warp_map.h"

#include <algorithm>
#include <cmath>

namespace stretch {

namespace {

// Segment limits of one stretch between two anchors (destination over source duration).
constexpr double k_min_ratio = 0.25;
constexpr double k_max_ratio = 4.0;
// Least distance between anchors on both axes, and the margin kept from the ends.
constexpr double k_min_gap = 0.002;
constexpr double k_margin = 0.0001;

bool ratio_ok(double r) { return r >= k_min_ratio && r <= k_max_ratio; }

// The shared interpolation over pairs sorted on `first`.
template <class Pairs, class Key, class Value>
double interpolate(const Pairs& pts, double t, Key key, Value value) {
  const std::size_t n = pts.size();
  if (n < 2) return t;
  // k = number of points with key <= t.
  const auto it =
      std::upper_bound(pts.begin(), pts.end(), t, [&](double x, const auto& p) { return x < key(p); });
  const std::size_t k = static_cast<std::size_t>(it - pts.begin());
  const std::size_t j = k == 0 ? 1 : (k > n - 1 ? n - 1 : k);
  const double s0 = key(pts[j - 1]);
  const double s1 = key(pts[j]);
  const double d0 = value(pts[j - 1]);
  if (std::abs(s1 - s0) < 1e-12) return d0;
  return d0 + (t - s0) / (s1 - s0) * (value(pts[j]) - d0);
}

}  // namespace

std::vector<Anchor> clean_anchors(const std::vector<WarpMarker>& markers, double source_length,
                                  double length) {
  std::vector<WarpMarker> kept;
  kept.reserve(markers.size());
  for (const WarpMarker& m : markers) {
    // Written so that a coordinate that is not a number fails every comparison.
    if (m.src > k_margin && m.src < source_length - k_margin && m.dst > k_margin &&
        m.dst < length - k_margin) {
      kept.push_back(m);
    }
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const WarpMarker& a, const WarpMarker& b) { return a.src < b.src; });
  std::vector<Anchor> out;
  out.reserve(kept.size() + 2);
  out.emplace_back(0.0, 0.0);
  for (const WarpMarker& m : kept) {
    const auto [ps, pd] = out.back();
    if (!(m.src - ps >= k_min_gap && m.dst - pd >= k_min_gap)) continue;
    if (!ratio_ok((m.dst - pd) / (m.src - ps))) continue;
    if (!ratio_ok((length - m.dst) / (source_length - m.src))) continue;
    out.emplace_back(m.src, m.dst);
  }
  out.emplace_back(source_length, length);
  return out;
}

double map_time(const std::vector<Anchor>& anchors, bool inverse, double t) {
  if (inverse) {
    return interpolate(
        anchors, t, [](const Anchor& a) { return a.second; }, [](const Anchor& a) { return a.first; });
  }
  return interpolate(
      anchors, t, [](const Anchor& a) { return a.first; }, [](const Anchor& a) { return a.second; });
}

double dst_at(const StretchState& state, double src) {
  return map_time(clean_anchors(state.markers, state.source_length, state.length), false, src);
}

double src_at(const StretchState& state, double dst) {
  return map_time(clean_anchors(state.markers, state.source_length, state.length), true, dst);
}

}  // namespace stretch
