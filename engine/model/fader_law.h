#pragma once
// The travel of a volume fader: where a level sits along it and the level at a place on it.
// The curve gives the loud end most of the travel; a controller mapped to a fader follows the
// same curve, so its middle is where the fader's middle is.

#include <algorithm>
#include <cmath>

namespace model {

inline constexpr double k_fader_floor_db = -60.0;
inline constexpr double k_fader_curve = 1.8;

// 0 at the floor, 1 at `top_db`; NaN counts as the floor.
inline double fader_travel(double db, double top_db) noexcept {
  const double v = std::isnan(db) ? k_fader_floor_db : std::clamp(db, k_fader_floor_db, top_db);
  return std::pow((v - k_fader_floor_db) / (top_db - k_fader_floor_db), k_fader_curve);
}

// The level at `travel` (0..1, clamped) of a fader from `floor_db` to `top_db`.
inline double fader_level(double travel, double floor_db, double top_db) noexcept {
  return floor_db + (top_db - floor_db) * std::pow(std::clamp(travel, 0.0, 1.0), 1 / k_fader_curve);
}

}  // namespace model
