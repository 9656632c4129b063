#pragma once
// The musical time grid of the timeline views: the grid setting, the step it yields at a zoom
// and time, snapping to that step, the bar under a time, and the lines and labels of the grid
// and the bar ruler. Pure functions over a tempo map built by the caller from the project
// snapshot; user-interface thread, every frame. Times in seconds, beats are quarter notes,
// bars from 0 (shown from 1), zoom in points per second.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/tempo/tempo_map.h"
#include "ui/view_calc/shapes.h"

namespace app::tempo_ui {

struct Grid {
  enum class Kind : std::uint8_t { adaptive, bar, note };
  Kind kind = Kind::adaptive;
  std::uint32_t den = 4;  // note: the note value 1/den
  bool triplet = false;   // note: two thirds of the note

  static Grid adaptive() noexcept { return {}; }
  static Grid bar() noexcept { return {Kind::bar, 4, false}; }
  static Grid note(std::uint32_t den, bool triplet = false) noexcept { return {Kind::note, den, triplet}; }
  bool operator==(const Grid&) const = default;
};

struct GridStep {
  enum class Kind : std::uint8_t { beats, bars };
  Kind kind = Kind::beats;
  double beats = 1;        // beats step
  std::uint32_t bars = 1;  // bars step, 1 or more
  bool operator==(const GridStep&) const = default;
};

// The label of a setting: "Adaptive", "Bar", "1/8", "1/8T".
std::string grid_label(const Grid& grid);
// The eight settings of the grid menu, in menu order.
const std::vector<Grid>& grid_choices();

GridStep grid_step(const ::tempo::TempoMap& map, const Grid& grid, double zoom, double time) noexcept;
double snap_time(const ::tempo::TempoMap& map, const GridStep& step, double time) noexcept;

struct BarSpan {
  double start = 0;   // seconds
  double length = 0;  // seconds
};
BarSpan bar_span_at(const ::tempo::TempoMap& map, double time) noexcept;

// Three decimals, trailing zeros and then a trailing point removed: 1.05, 2, 0.123.
std::string short_number(double value);

}  // namespace app::tempo_ui

namespace app::arrange {

using TimeToX = std::function<float(double)>;
using XToTime = std::function<double(float)>;

// Grid line colours: off-beat step, signature note, bar.
inline constexpr std::uint32_t k_grid_minor = ::app::views::rgb(0x1c1e21);
inline constexpr std::uint32_t k_grid_note = ::app::views::rgb(0x24272b);
inline constexpr std::uint32_t k_grid_bar = ::app::views::rgb(0x303439);

// The vertical grid lines behind the clip lanes, from the rectangle's top to `end_y`.
std::vector<::app::views::Line> grid_lines(const ::app::views::Rect& rect, const ::tempo::TempoMap& map,
                                           const ::app::tempo_ui::Grid& grid, float end_y, double zoom,
                                           const TimeToX& to_x, const XToTime& to_time);

struct RulerMarks {
  std::vector<::app::views::Line> lines;
  std::vector<::app::views::Label> labels;
};
// The bar and beat ruler: bar lines and numbers, beat ticks and, zoomed in, beat labels.
RulerMarks ruler_marks(const ::app::views::Rect& rect, const ::tempo::TempoMap& map, const TimeToX& to_x,
                       const XToTime& to_time);

// The faint bar lines across the tempo lane, from the top to the bottom of `rect`, white at
// alpha 9: the x of each bar line in [t0, t1] drawn at least 12 points right of the last one
// drawn. `last_x` is the caller's and carries on between calls (start it at -infinity).
std::vector<float> lane_bar_lines(const ::tempo::TempoMap& map, const TimeToX& to_x, float& last_x, double t0,
                                  double t1);
inline constexpr std::uint32_t k_lane_bar_line = ::app::views::rgba(0xffffff, 9);

// The tempo icon centred in `rect`: an open line and two filled 3x3 squares (as rectangles).
struct TempoIcon {
  std::vector<::app::views::Point> line;  // empty when the colour is fully transparent
  float line_width = 1.3f;
  ::app::views::Rect squares[2];
};
TempoIcon small_icon(const ::app::views::Rect& rect, std::uint32_t colour);

}  // namespace app::arrange
