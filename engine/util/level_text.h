#pragma once
// The short texts of a gain and a pan position, as the mixer shows them and the assistant's
// step lines say them: "+1.5", "0.0", "-inf" (at -59.95 dB and below, or no number);
// "C", "L30", "R100".

#include <cmath>
#include <cstdio>
#include <string>

namespace util {

inline std::string gain_text(double db) {
  if (!(db > -59.95)) return "-inf";
  if (std::abs(db) < 0.05) return "0.0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.1f", db);
  return buf;
}

inline std::string pan_text(double pan) {
  if (!(std::abs(pan) >= 0.005)) return "C";
  return (pan < 0 ? "L" : "R") + std::to_string(std::llround(std::abs(pan) * 100));
}

}  // namespace util
