/*
 * Reduces a clip's peak bins to the outline that is drawn, a top and a bottom point per column,
 * and builds the index list that fills it. waveform_columns goes from column to file time, to
 * bins, to heights; waveform_indices needs just the column count, which is half the number of
 * points. Both overwrite the caller's vector and keep no state between calls.
 */
#include "ui/view_calc/waveform_paint.h"

#include <algorithm>
#include <cmath>

namespace app::arrange {

void waveform_columns(const WaveformView& v, std::span<const float> mins, std::span<const float> maxs,
                      std::vector<app::views::Point>& out) {
  out.clear();
  const std::size_t n = std::min(mins.size(), maxs.size());
  const double width = static_cast<double>(v.rect.right) - v.rect.left;
  // Negated comparisons, so that NaN is turned away too.
  if (!(v.duration > 0) || !(v.span > 0) || n == 0 || !(width >= 1)) return;
  const double x0 = std::floor(std::max(v.rect.left, v.visible.left));
  const double x1 = std::ceil(std::min(v.rect.right, v.visible.right));
  if (!(x1 > x0)) return;
  out.reserve(2 * static_cast<std::size_t>(x1 - x0 + 1));
  const double sec_per_pt = v.span / width;
  const double bins = static_cast<double>(n);
  const double last = static_cast<double>(n - 1);
  const float mid = (v.rect.top + v.rect.bottom) / 2;
  const float half = (v.rect.bottom - v.rect.top) / 2 - 1;
  for (double x = x0; x <= x1; x += 1) {
    const double t = v.offset + (x - v.rect.left) * sec_per_pt;
    // n × t / duration, in that order: a column starting exactly on a bin boundary reads the
    // bin that starts there. Clamped as doubles first: a far-off time must not overflow the
    // index conversion.
    const double f0 = std::clamp(std::floor(bins * t / v.duration), 0.0, last);
    // clamp lets NaN through, and converting NaN to an integer is undefined.
    const std::size_t b0 = static_cast<std::size_t>(std::isnan(f0) ? 0.0 : f0);
    // One past the last bin touched, and at least b0 + 1. With 100 bins over 10 s and 0.25 s per
    // point, t = 2 gives floor(20) and ceil(22.5), so bins 20 to 22 are read.
    const double f1 = std::clamp(std::ceil(bins * (t + sec_per_pt) / v.duration), static_cast<double>(b0 + 1),
                                 static_cast<double>(n));
    const std::size_t b1 = std::isnan(f1) ? b0 + 1 : static_cast<std::size_t>(f1);
    float lo = mins[b0];
    float hi = maxs[b0];
    for (std::size_t b = b0 + 1; b < b1; ++b) {
      lo = std::min(lo, mins[b]);
      hi = std::max(hi, maxs[b]);
    }
    float top = mid - std::clamp(v.gain * hi, -1.0f, 1.0f) * half;
    float bottom = mid - std::clamp(v.gain * lo, -1.0f, 1.0f) * half;
    if (!(bottom - top >= 1)) {  // silence (and NaN peaks) still show a 1-point line
      const float c = std::isnan(top + bottom) ? mid : (top + bottom) / 2;
      top = c - 0.5f;
      bottom = c + 0.5f;
    }
    const float xf = static_cast<float>(x);
    out.push_back({xf, top});
    out.push_back({xf, bottom});
  }
}

void waveform_indices(std::size_t columns, std::vector<unsigned>& out) {
  out.clear();
  if (columns < 2) return;
  out.reserve(6 * (columns - 1));
  // Three columns give 0 1 2, 1 3 2, then 2 3 4, 3 5 4.
  for (unsigned i = 0; i + 1 < columns; ++i) {
    const unsigned a = 2 * i;
    out.insert(out.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
}

}  // namespace app::arrange
