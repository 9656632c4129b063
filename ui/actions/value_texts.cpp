#include "ui/actions/value_texts.h"

#include <fmt/format.h>

#include <cmath>

namespace app::inspector::vocal_rhythm {

std::string target_level_text(double db) {
  const double r = std::round(db);
  return fmt::format("{:.0f} dB", r == 0 ? 0.0 : r);  // no "-0"
}

std::string formant_text(double semitones) {
  if (!(std::fabs(semitones) >= 0.005)) return "0 st";
  return fmt::format("{:+.1f} st", semitones);
}

}  // namespace app::inspector::vocal_rhythm
