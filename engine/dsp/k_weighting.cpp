/*
 * Computes both filter sections in double and narrows the finished coefficients to float. Each
 * section turns its corner frequency into k, the prewarped tangent, and builds its denominator
 * from k and q.
 */
#include "engine/dsp/k_weighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dsp {

std::array<Biquad, 2> k_weighting(double rate) noexcept {
  std::array<Biquad, 2> sections{};
  Biquad& shelf = sections[0];
  Biquad& highpass = sections[1];
  // Keeps the tangent's argument below pi / 2, where it would blow up. At a rate of 2000 the
  // shelf's corner drops to 980 Hz.
  const double nyquist_guard = 0.49 * rate;
  {
    const double f0 = std::min(1681.974450955533, nyquist_guard);
    const double gain_db = 3.999843853973347;
    const double q = 0.7071752369554196;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain_db / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    shelf.b0 = static_cast<float>((vh + vb * k / q + k * k) / a0);
    shelf.b1 = static_cast<float>(2.0 * (k * k - vh) / a0);
    shelf.b2 = static_cast<float>((vh - vb * k / q + k * k) / a0);
    shelf.a1 = static_cast<float>(2.0 * (k * k - 1.0) / a0);
    shelf.a2 = static_cast<float>((1.0 - k / q + k * k) / a0);
  }
  {
    const double f0 = std::min(38.13547087602444, nyquist_guard);
    const double q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * f0 / rate);
    const double a0 = 1.0 + k / q + k * k;
    // Not divided by a0, unlike the shelf: the gain at the top is a0 itself, about 1.005 at 48
    // kHz.
    highpass.b0 = 1.0f;
    highpass.b1 = -2.0f;
    highpass.b2 = 1.0f;
    highpass.a1 = static_cast<float>(2.0 * (k * k - 1.0) / a0);
    highpass.a2 = static_cast<float>((1.0 - k / q + k * k) / a0);
  }
  return sections;
}

}  // namespace dsp
