#pragma once
// The tempo and meter lane under the ruler: the tempo curve with its points and bpm scale, the
// starting meter and a flag for every meter change. Points are added with a double-click and
// dragged in time and tempo; flags are dragged to another bar. One command per gesture.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/features/arrange/timeline.h"
#include "engine/tempo/tempo_map.h"

namespace model {
struct Project;
}
namespace app::views {
struct ViewIo;
}
namespace app::arrange {
struct ArrangeState;
}

namespace app::tempo_ui {

struct TempoDrag {
  std::size_t index = 0;
  double beat = 0;
  double bpm = 120;
  bool changed = false;
};
struct MeterFlagDrag {
  std::uint32_t source = 0;  // bar index (from 0)
  std::uint32_t target = 0;
};

// The bpm scale of the lane for the points' lowest and highest bpm.
struct TempoScale {
  double top = 140, bottom = 100;
  float plot_top = 0, plot_bottom = 0;
  float y(double bpm) const {
    return plot_bottom - (plot_bottom - plot_top) * static_cast<float>((bpm - bottom) / (top - bottom));
  }
  double bpm_at(float y) const {
    return bottom + (top - bottom) * (plot_bottom - y) / (plot_bottom - plot_top);
  }
};
TempoScale tempo_scale(const std::vector<::tempo::TempoPoint>& points, float lane_top, float lane_bottom);

// "120", "120.5": the grid's short number (three decimals, trailing zeros and point dropped).
std::string format_trimmed(double v);

// `v` rounded to steps of 1 / `per_unit` (10000 for four decimals, 2 for half a bpm), as the
// nearest double to that decimal: 6.1667, never 6.1667000000000005.
double round_per(double v, double per_unit);

// The project's tempo points (one at beat 0 with the project bpm when it has none).
std::vector<::tempo::TempoPoint> lane_points(const model::Project& project);

// The beat a dragged point `index` takes for the pointer's `beat`: point 0 stays at 0, any other
// stays 0.25 beat inside its neighbours (the last has no right limit). None when the point is no
// longer in the list (a newer snapshot has fewer points than the drag began with).
std::optional<double> dragged_point_beat(const std::vector<::tempo::TempoPoint>& committed, std::size_t index,
                                         double beat);

// Draws the lane and handles its gestures. `header` and `timeline` share the lane's 54 pt.
// Draws from the snapshot and keeps its drags in the arrangement's record.
void tempo_lane(const views::ViewIo& io, arrange::ArrangeState& state, panels::Rect header,
                panels::Rect timeline, const arrange::TimeView& view);

}  // namespace app::tempo_ui
