/*
 * Formats decibel and semitone values as short texts that do not flicker between "0" and "-0".
 */
#include "ui/actions/value_texts.h"

#include <fmt/format.h>

#include <cmath>

namespace app::inspector::vocal_rhythm {

namespace {

// Whole decibels, halves away from zero, without "-0".
double whole_db(double db) {
  const double r = std::round(db);
  // Rounding -0.4 gives negative zero, which would print as "-0"; it compares equal to 0 and is
  // replaced.
  return r == 0 ? 0.0 : r;
}

}  // namespace

std::string target_level_text(double db) { return fmt::format("{:.0f} dB", whole_db(db)); }

std::string level_line_caption(std::string_view word, double db) {
  return fmt::format("{} {:.0f} DB", word, whole_db(db));
}

std::string formant_text(double semitones) {
  // Written as a negation so that NaN also gives "0 st".
  if (!(std::fabs(semitones) >= 0.005)) return "0 st";
  return fmt::format("{:+.1f} st", semitones);
}

}  // namespace app::inspector::vocal_rhythm
