#include "ui/view_calc/fade_paint.h"

#include <algorithm>
#include <cmath>

namespace app::arrange {

using app::views::Point;
using app::views::Rect;

namespace {

constexpr double k_half_pi = 1.57079632679489661923;
constexpr float k_curve_step = 2;  // points between outline vertices of a curved fade
constexpr int k_max_segments = 256;

// The outline of one fade over `width` points of a `full`-point fade, mapped by `at` from
// (distance from the silent edge in points, gain) to the screen.
template <class At>
FadeShape fade_shape(float full, float width, bool power, Point corner, Point shade_end, At&& at) {
  FadeShape s;
  const float drawn = std::min(full, width);
  const int segments =
      power ? std::clamp(static_cast<int>(std::ceil(drawn / k_curve_step)), 1, k_max_segments) : 1;
  s.outline.reserve(static_cast<std::size_t>(segments) + 1);
  for (int i = 0; i <= segments; ++i) {
    const float d = drawn * static_cast<float>(i) / static_cast<float>(segments);
    s.outline.push_back(at(d, fade_gain(full > 0 ? d / full : 1.0, power)));
  }
  s.shade.reserve(s.outline.size() + 2);
  s.shade.push_back(corner);
  s.shade.insert(s.shade.end(), s.outline.begin(), s.outline.end());
  if (!(s.shade.back() == shade_end)) s.shade.push_back(shade_end);
  return s;
}

Rect handle_at(float x, float y) { return {x - 3.5f, y - 3.5f, x + 3.5f, y + 3.5f}; }

}  // namespace

double fade_gain(double u, bool power) noexcept {
  const double c = std::clamp(u, 0.0, 1.0);
  return power ? std::sin(c * k_half_pi) : c;
}

std::vector<Point> fade_curve_points(const Rect& r, bool curved, bool fade_in) {
  std::vector<Point> out;
  out.reserve(25);
  for (int i = 0; i <= 24; ++i) {
    const double t = i / 24.0;
    // A fade-out is the fade-in law read from its far end: cos(t pi/2) = sin((1 - t) pi/2).
    const double g = fade_gain(fade_in ? t : 1 - t, curved);
    out.push_back({r.left + static_cast<float>(t) * (r.right - r.left),
                   r.bottom - static_cast<float>(g) * (r.bottom - r.top)});
  }
  return out;
}

FadesPicture fades_picture(const Rect& r, const model::Clip& clip, bool selected, float zoom) {
  FadesPicture p;
  const float width = std::max(r.right - r.left, 0.0f);
  const float height = r.bottom - r.top;
  auto y_of = [&](double gain) { return r.bottom - static_cast<float>(gain) * height; };
  if (clip.fade_in > 0) {
    const float full = zoom * static_cast<float>(clip.fade_in);
    const float end_x = std::min(r.left + full, r.right);
    p.in =
        fade_shape(full, width, clip.fade_in_power, {r.left, r.top}, {end_x, r.top}, [&](float d, double g) {
          return Point{r.left + d, y_of(g)};
        });
  }
  if (clip.fade_out > 0) {
    const float full = zoom * static_cast<float>(clip.fade_out);
    const float end_x = std::max(r.right - full, r.left);
    p.out = fade_shape(full, width, clip.fade_out_power, {r.right, r.top}, {end_x, r.top},
                       [&](float d, double g) {
                         return Point{r.right - d, y_of(g)};
                       });
    // Drawn from the full-level end to the silent edge, left to right.
    std::reverse(p.out.outline.begin(), p.out.outline.end());
  }
  if (selected) {
    float lo = r.left + 4;
    float hi = r.right - 4;
    if (lo > hi) std::swap(lo, hi);
    const float y = r.top + 5;
    p.handles = true;
    p.handle_in = handle_at(std::clamp(r.left + zoom * static_cast<float>(clip.fade_in), lo, hi), y);
    p.handle_out = handle_at(std::clamp(r.right - zoom * static_cast<float>(clip.fade_out), lo, hi), y);
  }
  return p;
}

}  // namespace app::arrange
