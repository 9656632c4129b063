#pragma once
// The arrangement's grid: which step snapping and grid lines use at a time, and rounding a
// time to it. Steps are in beats (quarter notes); times in seconds.

#include <cstdint>
#include <string>

#include "engine/tempo/tempo_map.h"

namespace app::arrange {

// The grid choice of the arrangement: adaptive, one bar, or a note value 1/den (triplets
// take 2/3 of it).
struct GridSetting {
  enum class Kind : std::uint8_t { adaptive, bar, note } kind = Kind::adaptive;
  std::uint32_t den = 4;
  bool triplet = false;
  bool operator==(const GridSetting&) const = default;
};

// "Adaptive", "Bar", or "1/<den>" with "T" for triplets.
std::string grid_label(const GridSetting& grid);

// The grid menu's rows, in order: Adaptive, Bar, 1/2, 1/4, 1/8, 1/16, 1/8T, 1/32.
inline constexpr int k_grid_rows = 8;
GridSetting grid_row(int row);

}  // namespace app::arrange

namespace app::tempo_ui {

// Minimum width in points of an adaptive grid step.
inline constexpr double k_adaptive_min_pt = 14.0;

// The grid step in beats in force at `seconds`: 4/den for a note value (× 2/3 for triplets),
// the bar there, or the finest step at least 14 pt wide at `zoom` pixels per second.
double grid_step(const tempo::TempoMap& map, const arrange::GridSetting& grid, double zoom, double seconds);
// `seconds` rounded to the nearest line of a `step`-beat grid that restarts at every bar, never
// below 0; a NaN gives 0.
double snap_time(const tempo::TempoMap& map, double step, double seconds);

}  // namespace app::tempo_ui
