/*
 * Evaluates a filter section's level at one frequency and words knob values, naming the ends of a
 * range where a number would say less. The functions keep no state.
 */
#include "app/features/inspector/panels/colour_kit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "app/kit/inspector/param_units.h"
#include "engine/dsp/biquad.h"

namespace app::inspector::panels {

double biquad_db(const dsp::Biquad& b, double rate, double hz) noexcept {
  // Stays just below half the sample rate, where the digital response ends: at 48000 the highest
  // frequency used is 23520 Hz.
  const double w = 2 * std::numbers::pi * std::min(hz, 0.49 * rate) / rate;
  const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
  const double num = std::max(
      std::norm(static_cast<double>(b.b0) + static_cast<double>(b.b1) * z1 + static_cast<double>(b.b2) * z2),
      1e-20);
  const double den =
      std::max(std::norm(1.0 + static_cast<double>(b.a1) * z1 + static_cast<double>(b.a2) * z2), 1e-20);
  // std::norm gives squared magnitudes, hence 10 and not 20; the floor limits the result to -200
  // dB.
  return 10 * std::log10(std::max(num / den, 1e-20));
}

std::string fmt_tone(double v) {
  if (v < -0.02) return fmt::format("dark {:.0f}", -v * 100);
  if (v > 0.02) return fmt::format("thin {:.0f}", v * 100);
  return "flat";
}

std::string fmt_bits(double v) { return fmt::format("{:.0f} bit", v); }

std::string fmt_keep_or_flat(double v) {
  if (v > 0.995) return "keep";
  if (v < 0.005) return "flat";
  return kit::show(units::k_percent, v);
}

std::string fmt_ms_or_zero(double v) { return v < 0.05 ? std::string("0 ms") : kit::show(units::k_ms, v); }

}  // namespace app::inspector::panels
