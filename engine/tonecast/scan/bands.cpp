/*
 * Builds each band's filter as a triangle in log frequency over the FFT bins near the band's
 * centre, falls back to two neighbouring bins when that finds none, then scales the weights to sum
 * to 1.
 */
#include "engine/tonecast/scan/bands.h"

#include <algorithm>
#include <cmath>

namespace tonecast::neural::loss {

float band_centre(std::size_t b) noexcept { return 25.0f * std::pow(2.0f, float(b) / 6.0f); }

BandFilter harmonic_weights(float base, float target, std::uint32_t first, std::uint32_t last) {
  BandFilter out;
  // The 64-bit counter lets the loop end even when last is the largest 32-bit value.
  for (std::uint64_t i = std::max<std::uint32_t>(first, 1); i <= last; ++i) {
    const float w = std::max(1.0f - 6.0f * std::fabs(std::log2(float(i) * base / target)), 0.0f);
    if (w > 0) out.push_back({std::uint32_t(i), w});
  }
  return out;
}

std::vector<BandFilter> band_filters(float h, std::size_t n) {
  std::vector<BandFilter> out(k_bands);
  const std::size_t half = n / 2;
  for (std::size_t b = 0; b < k_bands; ++b) {
    const float f = band_centre(b);
    BandFilter& filt = out[b];
    const double lo = std::ceil(double(f) * 0.8908987 / h);
    const double hi = std::min(std::floor(double(f) * 1.122462 / h), double(half));
    // With f = 25 and h = 20, lo is 2 and hi is 1: no bin qualifies, and the fallback weights bins
    // 1 and 2 by 0.75 and 0.25.
    if (std::max(lo, 1.0) <= hi)
      filt = harmonic_weights(h, f, std::uint32_t(std::max(lo, 1.0)), std::uint32_t(hi));
    if (filt.empty()) {
      // Too narrow for any bin: read the centre by linear interpolation between two bins.
      const float x = std::min(f / h, float(half) - 1.0f);
      const float m = std::max(std::floor(x), 1.0f);
      // For a centre below bin 1 the clamp gives phi = 0, so bin 1 is read alone and bin 0 stays
      // out.
      const float phi = std::clamp(x - m, 0.0f, 1.0f);
      filt.push_back({std::uint32_t(m), 1.0f - phi});
      filt.push_back({std::uint32_t(m) + 1, phi});
    }
    float sum = 0;
    for (const BandTap& t : filt) sum += t.weight;
    const float d = std::max(sum, 1e-9f);
    for (BandTap& t : filt) t.weight /= d;
  }
  return out;
}

}  // namespace tonecast::neural::loss
