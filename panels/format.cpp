/*
 * Formats plain numbers as short texts with units, keeping no state.
 */
#include "panels/format.h"

#include <fmt/format.h>

#include <cmath>

namespace panels::format {

std::string db(double value) {
  // The test is negated so that NaN, which fails every comparison, lands here too.
  if (!(value > -120.0)) return "-inf dB";
  return fmt::format("{:.1f} dB", value);
}

std::string clock(double seconds) {
  double t = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
  const double minutes = std::floor(t / 60.0);
  const double rest = t - 60.0 * minutes;
  // Width 6 includes the point and decimals: 5.25 becomes 05.250.
  return fmt::format("{:.0f}:{:06.3f}", minutes, rest);
}

std::string khz(double hz) { return fmt::format("{:.1f} kHz", hz / 1000.0); }

std::string ms(double milliseconds) { return fmt::format("{:.1f} ms", milliseconds); }

}  // namespace panels::format
