/*
 * Turns a tap's audio ring into a smoothed dB curve and then into screen points. Once per frame
 * spectrum_curve runs the analyser, reads a level for each point through band_level and eases the
 * stored curve towards it. The view carries the curve, ring position and still time from one call
 * to the next, so each ring needs its own view. The other two functions only read finished values.
 */
#include "app/features/inspector/panels/spectrum_view.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tap/fx_tap.h"
#include "engine/dsp/tap/spectrum.h"

namespace app::inspector::panels {

namespace {

constexpr float k_floor = -140.0f;
constexpr float k_stale_after = 0.15f;

// The level of the band around `f` in the bins (bin k at k × w Hz).
float band_level(std::span<const float> bins, double f, double w) {
  const double lo = 0.944 * f / w, hi = 1.059 * f / w;
  const std::size_t B = bins.size();
  if (hi - lo < 1.5) {
    // Stopping just short of the last bin leaves a right-hand neighbour to interpolate towards.
    const double p = std::clamp(f / w, 0.0, static_cast<double>(B) - 1.001);
    const auto k = static_cast<std::size_t>(p);
    const std::size_t k1 = std::min(k + 1, B - 1);
    return static_cast<float>(bins[k] + (p - static_cast<double>(k)) * (bins[k1] - bins[k]));
  }
  const std::size_t first = std::min(static_cast<std::size_t>(lo), B - 1);
  // At least one bin remains even when the band lies past the last one, so the division below
  // never sees zero.
  const std::size_t end = std::max(std::min(static_cast<std::size_t>(std::ceil(hi)), B), first + 1);
  double power = 0;
  for (std::size_t k = first; k < end; ++k) power += std::pow(10.0, bins[k] / 10.0);
  // The 1e-14 minimum equals -140 dB, matching k_floor, and keeps the logarithm finite on silence.
  return static_cast<float>(10 * std::log10(std::max(power / static_cast<double>(end - first), 1e-14)));
}

}  // namespace

void spectrum_curve(SpectrumView& view, const dsp::tap::Ring& ring, std::size_t n, double sample_rate,
                    double dt, double tilt, const FreqAxis& axis) {
  if (!view.analyser) view.analyser = std::make_shared<dsp::tap::Spectrum>(8192);
  if (view.curve.size() != n) view.curve.assign(n, k_floor);
  // The caller bounds a frame's time (the panels at 0.1 s); here only a negative one is refused.
  dt = std::max(dt, 0.0);
  const std::uint64_t pos = ring.pos();
  view.still_time = pos == view.last_position ? view.still_time + static_cast<float>(dt) : 0.0f;
  view.last_position = pos;
  const bool live = view.still_time < k_stale_after;
  if (live) view.analyser->run(ring);
  if (n == 0) return;
  // At dt = 1/60 a point climbs half the remaining gap but drops at most 0.43 dB. The cap at 1
  // stops a long frame from overshooting.
  const float rise = static_cast<float>(std::min(30 * dt, 1.0)), fall = static_cast<float>(26 * dt);
  if (!live) {
    // Tilt is added after the band's minimum, so a point can sit below the floor; it then rises to
    // it instead of jumping.
    for (float& v : view.curve) v = v < k_floor ? v + rise * (k_floor - v) : std::max(v - fall, k_floor);
    return;
  }
  const std::span<const float> bins = view.analyser->bins();
  // The curve keeps its last values here.
  if (bins.empty() || !(sample_rate > 0)) return;
  const double w = sample_rate / static_cast<double>(view.analyser->frame_length());
  const double ratio = axis.fmax / axis.fmin;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = (static_cast<double>(i) + 0.5) / static_cast<double>(n);
    const double f = axis.fmin * std::pow(ratio, t);
    const float level =
        band_level(bins, f, w) + static_cast<float>(tilt * std::log2(std::max(f / 1000.0, 0.001)));
    float& c = view.curve[i];
    c = level > c ? c + rise * (level - c) : std::max(c - fall, level);
  }
}

bool spectrum_audible(const SpectrumView& view) noexcept {
  return std::any_of(view.curve.begin(), view.curve.end(), [](float v) { return v >= -120.0f; });
}

std::vector<Vec2> spectrum_points(std::span<const float> values, Rect r, float floor_db, float top_db) {
  std::vector<Vec2> out;
  out.reserve(values.size());
  const float n = static_cast<float>(std::max<std::size_t>(values.size(), 1));
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A little below the floor, so that silence lies just under the bottom edge and its line
    // is clipped away with the picture.
    const float t = std::clamp((values[i] - floor_db) / (top_db - floor_db), -0.02f, 1.0f);
    out.push_back({r.left + r.width() * (static_cast<float>(i) + 0.5f) / n, r.bottom - t * r.height()});
  }
  return out;
}

}  // namespace app::inspector::panels
