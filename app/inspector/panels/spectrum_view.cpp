/*
 * Turns a tap's audio ring into a falling spectrum curve and then into screen points.
 * `spectrum_curve` runs the analyser and merges its bins into `view.values`, which also hold the
 * previous frame's levels for the fall; `spectrum_audible` and `spectrum_points` only read such
 * values.
 */
#include "app/inspector/panels/spectrum_view.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tap/spectrum.h"

namespace app::inspector::panels {

void spectrum_curve(SpectrumView& view, const dsp::tap::Ring& ring, std::size_t n, double sample_rate,
                    double dt, double tilt, const FreqAxis& axis) {
  if (!view.analyser) view.analyser = std::make_shared<dsp::tap::Spectrum>(4096);
  view.analyser->run(ring);
  const std::span<const float> bins = view.analyser->bins();
  const double bin_hz = sample_rate / static_cast<double>(view.analyser->frame_length());
  // A new point count resets the curve to -140 dB, losing the levels it was falling from.
  if (view.values.size() != n) view.values.assign(n, -140.0f);
  // A frame of 0.02 s allows a fall of 0.96 dB; a stall of a second counts as 0.1 s, so 4.8 dB.
  const double fall = 48.0 * std::clamp(dt, 0.0, 0.1);
  const double ratio = axis.fmax / axis.fmin;
  for (std::size_t i = 0; i < n; ++i) {
    // The share of the axis this point stands for: half a step either side.
    const double u = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    const double step = n > 1 ? 0.5 / static_cast<double>(n - 1) : 0.5;
    const double f = axis.fmin * std::pow(ratio, u);
    const double lo = axis.fmin * std::pow(ratio, u - step), hi = axis.fmin * std::pow(ratio, u + step);
    // Bin 0, the constant offset, is skipped. With 10 Hz bins a share of 96 to 126 Hz reads bins
    // 10 to 13.
    auto bin_of = [&](double hz) {
      return std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(hz / bin_hz)), 1,
                                     bins.empty() ? 1 : bins.size() - 1);
    };
    float v = -140.0f;
    if (!bins.empty() && f < sample_rate / 2)
      for (std::size_t b = bin_of(lo); b <= bin_of(hi) && b < bins.size(); ++b) v = std::max(v, bins[b]);
    // A tilt of 3 adds 6 dB at 4 kHz and takes 6 at 250 Hz; silence stays at -140.
    if (v > -140.0f) v += static_cast<float>(tilt * std::log2(f / 1000.0));
    float& shown = view.values[i];
    shown = v >= shown ? v : std::max(v, shown - static_cast<float>(fall));
  }
}

bool spectrum_audible(const SpectrumView& view) noexcept {
  return std::any_of(view.values.begin(), view.values.end(), [](float v) { return v >= -120.0f; });
}

std::vector<Vec2> spectrum_points(std::span<const float> values, Rect r, float floor_db, float top_db) {
  std::vector<Vec2> out;
  out.reserve(values.size());
  // At least 1, so a single value does not divide by zero.
  const float n = static_cast<float>(std::max<std::size_t>(values.size(), 2) - 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float t = std::clamp((values[i] - floor_db) / (top_db - floor_db), 0.0f, 1.0f);
    out.push_back({r.left + r.width() * static_cast<float>(i) / n, r.bottom - t * r.height()});
  }
  return out;
}

}  // namespace app::inspector::panels
