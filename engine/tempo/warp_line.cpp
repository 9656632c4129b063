/*
 * Converts between source seconds and stretched seconds by straight-line interpolation. Both
 * directions build the same list of points, sort it by the coordinate they look up and read the
 * other coordinate from it. The list is a fresh copy per call, so the state keeps its own marker
 * order.
 */
#include "engine/tempo/warp_line.h"

#include <algorithm>
#include <vector>

namespace tempo {

namespace {

// The markers with the implicit ends, sorted by the coordinate `key` reads.
template <class Key>
std::vector<stretch::WarpMarker> line(const stretch::StretchState& st, Key key) {
  std::vector<stretch::WarpMarker> pts;
  pts.reserve(st.markers.size() + 2);
  pts.push_back({0.0, 0.0});
  for (const auto& m : st.markers) pts.push_back(m);
  pts.push_back({st.source_length, st.length});
  std::stable_sort(pts.begin(), pts.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return pts;
}

// Reads y at x along the line, extending its first and last pieces.
template <class X, class Y>
double follow(const std::vector<stretch::WarpMarker>& pts, double x, X xk, Y yk) {
  for (std::size_t i = 1; i < pts.size(); ++i) {
    // The last piece also takes whatever lies beyond it: with no markers, source_length 4 and
    // length 8, stretched time 10 gives 10 * 4 / 8 = 5 source seconds.
    if (x <= xk(pts[i]) || i + 1 == pts.size()) {
      const auto& a = pts[i - 1];
      const auto& b = pts[i];
      const double span = xk(b) - xk(a);
      // Two points at one coordinate leave no slope to divide by, so the left one answers.
      if (!(span > 0)) return yk(a);
      return yk(a) + (x - xk(a)) * (yk(b) - yk(a)) / span;
    }
  }
  return x;
}

}  // namespace

double src_at(const stretch::StretchState& st, double dst) {
  const auto by_dst = [](const stretch::WarpMarker& m) { return m.dst; };
  const auto by_src = [](const stretch::WarpMarker& m) { return m.src; };
  return follow(line(st, by_dst), dst, by_dst, by_src);
}

double dst_at(const stretch::StretchState& st, double src) {
  const auto by_dst = [](const stretch::WarpMarker& m) { return m.dst; };
  const auto by_src = [](const stretch::WarpMarker& m) { return m.src; };
  return follow(line(st, by_src), src, by_src, by_dst);
}

}  // namespace tempo
