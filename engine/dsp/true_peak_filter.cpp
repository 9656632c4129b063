#include "engine/dsp/true_peak_filter.h"

#include <cmath>
#include <numbers>

namespace dsp {

namespace {

TruePeakTaps design_true_peak_taps() {
  // A Kaiser-windowed sinc. The published example table of the recommendation reads 0.3 to
  // 0.4 dB high on an 18 kHz tone at 48 kHz; this window (beta 5) keeps 1 to 18 kHz tones
  // within about 0.1 dB of their peak and each phase at unit gain for a constant signal.
  constexpr double beta = 5.0;
  constexpr double half = k_true_peak_taps / 2;
  constexpr double pi = std::numbers::pi;
  const double i0_beta = std::cyl_bessel_i(0.0, beta);
  TruePeakTaps taps{};
  for (int p = 0; p < k_true_peak_phases; ++p) {
    std::array<double, k_true_peak_taps> h{};
    double sum = 0.0;
    for (int k = 0; k < k_true_peak_taps; ++k) {
      // Distance in sample periods from the tap's sample to the interpolated point.
      const double u = double(p) / k_true_peak_phases - double(k - (k_true_peak_taps / 2 - 1));
      const double sinc = std::fabs(u) < 1e-12 ? 1.0 : std::sin(pi * u) / (pi * u);
      const double r = u / half;
      const double window = std::cyl_bessel_i(0.0, beta * std::sqrt(std::fmax(0.0, 1.0 - r * r))) / i0_beta;
      h[k] = sinc * window;
      sum += h[k];
    }
    for (int k = 0; k < k_true_peak_taps; ++k) taps[p][k] = float(h[k] / sum);
  }
  return taps;
}

}  // namespace

const TruePeakTaps& true_peak_taps() noexcept {
  static const TruePeakTaps taps = design_true_peak_taps();
  return taps;
}

}  // namespace dsp
