/*
 * Turns a grid choice into a step in beats and rounds times to that step. The tempo map supplies
 * the beat, meter and tempo at the given time, so grid_step can give different answers along one
 * song; its result is what snap_time takes as step.
 */
#include "app/tempo_ui/grid.h"

#include <algorithm>
#include <cmath>

namespace app::arrange {

std::string grid_label(const GridSetting& grid) {
  switch (grid.kind) {
    case GridSetting::Kind::adaptive:
      return "Adaptive";
    case GridSetting::Kind::bar:
      return "Bar";
    case GridSetting::Kind::note:
      break;
  }
  return "1/" + std::to_string(grid.den) + (grid.triplet ? "T" : "");
}

GridSetting grid_row(int row) {
  using K = GridSetting::Kind;
  switch (row) {
    case 0:
      return {K::adaptive, 4, false};
    case 1:
      return {K::bar, 4, false};
    case 2:
      return {K::note, 2, false};
    case 3:
      return {K::note, 4, false};
    case 4:
      return {K::note, 8, false};
    case 5:
      return {K::note, 16, false};
    case 6:
      return {K::note, 8, true};
    default:
      return {K::note, 32, false};
  }
}

}  // namespace app::arrange

namespace app::tempo_ui {

double grid_step(const tempo::TempoMap& map, const arrange::GridSetting& grid, double zoom, double seconds) {
  using K = arrange::GridSetting::Kind;
  const double t = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  const double beat = map.sec_to_beat(t);
  const tempo::Sig sig = map.sig_at_beat(beat);
  // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3.
  const double bar = sig.first * 4.0 / std::max<std::uint32_t>(sig.second, 1);
  if (grid.kind == K::note)
    return 4.0 / std::max<std::uint32_t>(grid.den, 1) * (grid.triplet ? 2.0 / 3.0 : 1.0);
  if (grid.kind == K::bar) return bar;
  // Adaptive: note values up to a beat, then whole bars doubling.
  const double pt_per_beat = zoom * 60.0 / std::max(map.bpm_at_beat(beat), 1.0);
  // Ascending order makes the first fit the finest. With zoom 100 at 120 bpm a beat is 50 pt, so
  // 0.25 (12.5 pt) fails and 0.5 (25 pt) is returned.
  for (double step : {0.125, 0.25, 0.5, 1.0})
    if (step * pt_per_beat >= k_adaptive_min_pt) return step;
  // The 1e6 cap ends the doubling even when zoom is 0.
  double step = bar;
  while (step * pt_per_beat < k_adaptive_min_pt && step < 1e6) step *= 2;
  return step;
}

double snap_time(const tempo::TempoMap& map, double step, double seconds) {
  if (std::isnan(seconds)) return 0.0;
  return std::max(map.snap_sec(std::max(seconds, 0.0), step), 0.0);
}

}  // namespace app::tempo_ui
