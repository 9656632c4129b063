/*
 * Turns a grid setting into a concrete step, snaps times to it, and builds the lines and labels of
 * the grid, the ruler and the tempo lane. grid_step picks the step that snap_time and grid_lines
 * work with. The three drawing functions share walk_bars, which hands them one bar at a time from
 * left to right, and each thins its marks by their distance in points. Positions are worked out in
 * beats and converted through the tempo map, so they follow tempo and signature changes.
 */
#include "ui/view_calc/ruler_grid.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace app::tempo_ui {

namespace {

// NaN and negative times count as 0.
double clamp_time(double t) noexcept { return std::isnan(t) ? 0.0 : std::max(t, 0.0); }

constexpr float k_min_step_width = 14;  // points: the narrowest adaptive step

}  // namespace

std::string grid_label(const Grid& grid) {
  switch (grid.kind) {
    case Grid::Kind::adaptive:
      return "Adaptive";
    case Grid::Kind::bar:
      return "Bar";
    case Grid::Kind::note:
      break;
  }
  return fmt::format("1/{}{}", grid.den, grid.triplet ? "T" : "");
}

const std::vector<Grid>& grid_choices() {
  static const std::vector<Grid> choices{Grid::adaptive(),    Grid::bar(),   Grid::note(2),
                                         Grid::note(4),       Grid::note(8), Grid::note(16),
                                         Grid::note(8, true), Grid::note(32)};
  return choices;
}

GridStep grid_step(const ::tempo::TempoMap& map, const Grid& grid, double zoom, double time) noexcept {
  const double t = clamp_time(time);
  switch (grid.kind) {
    case Grid::Kind::bar:
      return {GridStep::Kind::bars, 0, 1};
    case Grid::Kind::note: {
      // In quarter notes: 1/8 is 0.5 and 1/8T is 0.333. A `den` of 0 counts as 1, which avoids
      // dividing by zero.
      const double beats = 4.0 / std::max<std::uint32_t>(grid.den, 1) * (grid.triplet ? 2.0 / 3.0 : 1.0);
      return {GridStep::Kind::beats, beats, 1};
    }
    case Grid::Kind::adaptive:
      break;
  }
  const ::tempo::BarPos p = map.bar_beat_at_sec(t);
  // The signature's own note in quarter notes: in 6/8 it is 0.5, which makes the bar below 3 beats
  // long.
  const double q = 4.0 / p.den;
  const double spb = 60.0 / map.bpm_at_sec(t);
  // A width that is not a number fails the comparison and counts as too narrow.
  auto wide = [&](double beats) { return zoom * spb * beats >= k_min_step_width; };
  for (double f : {0.125, 0.25, 0.5, 1.0}) {
    if (wide(q * f)) return {GridStep::Kind::beats, q * f, 1};
  }
  const double bar = q * p.num;
  for (std::uint32_t k : {1u, 2u, 4u, 8u, 16u}) {
    if (wide(bar * k)) return {GridStep::Kind::bars, 0, k};
  }
  // Reached when even 16 bars are too narrow, and also for a zoom of zero or NaN.
  return {GridStep::Kind::bars, 0, 32};
}

double snap_time(const ::tempo::TempoMap& map, const GridStep& step, double time) noexcept {
  const double t = clamp_time(time);
  if (step.kind == GridStep::Kind::beats) {
    // Written as a negation so that a NaN step also returns the time unsnapped.
    if (!(step.beats > 0)) return t;
    return map.beat_to_sec(map.snap_beat(map.sec_to_beat(t), step.beats));
  }
  // Signed, so that the remainder below is not computed in unsigned arithmetic.
  const std::int64_t n = std::max<std::uint32_t>(step.bars, 1);
  const std::int64_t b = map.bar_beat_at_sec(t).bar;
  // Rounds down to a multiple of n, for negative bars too: with n = 4, bar 10 gives 8 and bar -1
  // gives -4.
  const std::int64_t b0 = b - ((b % n) + n) % n;
  const double start = map.bar_to_sec(b0);
  const double end = map.bar_to_sec(b0 + n);
  // Compared in seconds, so a tempo change inside the group shifts the midpoint; a tie goes to the
  // earlier line.
  return t - start <= end - t ? start : end;
}

BarSpan bar_span_at(const ::tempo::TempoMap& map, double time) noexcept {
  const std::int64_t b = map.bar_beat_at_sec(clamp_time(time)).bar;
  // The length is the distance to the next bar's start, so tempo changes within the bar are
  // included.
  const double start = map.bar_to_sec(b);
  return {start, map.bar_to_sec(b + 1) - start};
}

std::string short_number(double value) {
  std::string s = fmt::format("{:.3f}", value);
  // NaN and infinity are printed without a point and must skip the trimming.
  if (s.find('.') == std::string::npos) return s;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace app::tempo_ui

namespace app::arrange {

using app::views::Label;
using app::views::Line;
using app::views::Point;
using app::views::Rect;

namespace {

constexpr int k_max_bars = 20000;  // bars walked per view at most
constexpr std::uint32_t k_tick = app::views::rgb(0x6e757f);
constexpr std::uint32_t k_beat_tick = app::views::rgb(0x2c3035);
constexpr std::uint32_t k_bar_number = app::views::rgb(0x9aa0a9);

// One bar of the walk: its number, start beat and x, signature and the next bar's x.
struct BarWalk {
  std::int64_t bar;
  double beat;
  float x;
  float next_x;
  std::uint32_t num;
  std::uint32_t den;
};

// Calls `f` for each bar from the one containing max(t0, 0) until the first bar starting
// after t1, at most k_max_bars of them.
template <class F>
void walk_bars(const ::tempo::TempoMap& map, double t0, double t1, const TimeToX& to_x, F&& f) {
  // The first bar usually starts left of the view; callers get it anyway, so that its inner beats
  // are drawn.
  std::int64_t b = map.bar_beat_at_sec(std::isnan(t0) ? 0.0 : std::max(t0, 0.0)).bar;
  double beat = map.bar_to_beat(b);
  double sec = map.beat_to_sec(beat);
  float x = to_x(sec);
  // A NaN t1 never ends the walk by itself; k_max_bars does.
  for (int i = 0; i < k_max_bars && !(sec > t1); ++i) {
    const auto sig = map.sig_at_beat(beat);  // looked up 1e-9 beats after the start
    const double next_beat = map.bar_to_beat(b + 1);
    const double next_sec = map.beat_to_sec(next_beat);
    const float next_x = to_x(next_sec);
    f(BarWalk{b, beat, x, next_x, sig.first, sig.second});
    ++b;
    beat = next_beat;
    sec = next_sec;
    x = next_x;
  }
}

}  // namespace

std::vector<Line> grid_lines(const Rect& rect, const ::tempo::TempoMap& map, const app::tempo_ui::Grid& grid,
                             float end_y, double zoom, const TimeToX& to_x, const XToTime& to_time) {
  std::vector<Line> out;
  const double t0 = to_time(rect.left);
  const double t1 = to_time(rect.right);
  // One step serves the whole view, chosen from the tempo and signature at its middle.
  const app::tempo_ui::GridStep step = app::tempo_ui::grid_step(map, grid, zoom, (t0 + t1) / 2);
  bool any_bar = false;
  float last_bar_x = 0;
  auto vline = [&](float x, std::uint32_t colour) {
    out.push_back(Line{{x, rect.top}, {x, end_y}, colour, 1});
  };
  walk_bars(map, t0, t1, to_x, [&](const BarWalk& w) {
    if (step.kind == app::tempo_ui::GridStep::Kind::beats && step.beats > 0) {
      const double q = 4.0 / w.den;
      const double len = w.num * q;
      // Steps in the bar, counting the one on the bar line. The 1e-9 stops rounding from adding a
      // step when the division is exact; a 3-beat bar with a 2-beat step gives 2, hence one inner
      // line.
      const double count = std::ceil(len / step.beats - 1e-9);
      if (count >= 2 && (w.next_x - w.x) / count >= 6) {
        for (int j = 1; j < static_cast<int>(count); ++j) {
          const double off = j * step.beats;
          const double r = std::fmod(off, q);
          // fmod may land just below q instead of at 0 for an exact multiple, so both ends are
          // tested.
          const bool on_note = r < 1e-6 || q - r < 1e-6;
          vline(to_x(map.beat_to_sec(w.beat + off)), on_note ? k_grid_note : k_grid_minor);
        }
      }
    }
    // Bar lines are thinned by this spacing alone, whatever the bar count of the step.
    if (!any_bar || w.x >= last_bar_x + 12) {
      vline(w.x, k_grid_bar);
      any_bar = true;
      last_bar_x = w.x;
    }
  });
  return out;
}

RulerMarks ruler_marks(const Rect& rect, const ::tempo::TempoMap& map, const TimeToX& to_x,
                       const XToTime& to_time) {
  RulerMarks out;
  const double t0 = to_time(rect.left);
  const double t1 = to_time(rect.right);
  bool any_label = false;
  float last_label_x = 0;
  const float label_y = rect.top + 19.5f;
  walk_bars(map, t0, t1, to_x, [&](const BarWalk& w) {
    const float bar_w = w.next_x - w.x;
    // Doubles until k bars span at least 56 points: bars 20 points wide give k = 4, so the labels
    // read 1, 5, 9. The upper limit ends the loop when the width is zero or NaN.
    std::int64_t k = 1;
    while (!(static_cast<float>(k) * bar_w >= 56) && k < (std::int64_t{1} << 40)) k *= 2;
    // k follows each bar's own width and can change along the ruler, so the distance to the last
    // label is checked as well.
    const bool labelled = w.bar % k == 0 && (!any_label || w.x >= last_label_x + 40);
    if (labelled) {
      out.lines.push_back(Line{{w.x, rect.top + 11}, {w.x, rect.bottom}, k_tick, 1});
      out.labels.push_back(Label{{w.x + 4, label_y}, std::to_string(w.bar + 1), 10.5f, k_bar_number, true});
      any_label = true;
      last_label_x = w.x;
    } else if (bar_w >= 7) {
      out.lines.push_back(Line{{w.x, rect.bottom - 6}, {w.x, rect.bottom}, k_tick, 1});
    }
    const float beat_w = bar_w / static_cast<float>(w.num);
    if (w.num < 2 || !(beat_w >= 9)) return;
    for (std::uint32_t j = 1; j < w.num; ++j) {
      // Beats here are the signature's notes, converted to quarter notes: in 6/8 they lie 0.5
      // apart.
      const float xj = to_x(map.beat_to_sec(w.beat + j * 4.0 / w.den));
      out.lines.push_back(Line{{xj, rect.bottom - 4}, {xj, rect.bottom}, k_beat_tick, 1});
      // The second beat of bar index 2 is labelled "3.2".
      if (beat_w >= 70 && k == 1) {
        out.labels.push_back(
            Label{{xj + 4, label_y}, fmt::format("{}.{}", w.bar + 1, j + 1), 9.5f, k_tick, true});
      }
    }
  });
  return out;
}

std::vector<float> lane_bar_lines(const ::tempo::TempoMap& map, const TimeToX& to_x, float& last_x, double t0,
                                  double t1) {
  std::vector<float> xs;
  walk_bars(map, t0, t1, to_x, [&](const BarWalk& w) {
    // Call with ranges running left to right. Where one range begins inside the bar the previous
    // one ended in, walk_bars yields that bar again, and this test drops the repeat.
    if (w.x >= last_x + 12) {
      xs.push_back(w.x);
      last_x = w.x;
    }
  });
  return xs;
}

TempoIcon small_icon(const Rect& rect, std::uint32_t colour) {
  TempoIcon icon;
  const float cx = (rect.left + rect.right) / 2;
  const float cy = (rect.top + rect.bottom) / 2;
  // A colour needs its alpha byte set, as rgb() does; a bare 0xRRGGBB counts as transparent. The
  // squares are filled in either way.
  if ((colour >> 24) != 0) {
    icon.line = {{cx - 6, cy + 3.5f}, {cx - 2, cy + 3.5f}, {cx + 2, cy - 3.5f}, {cx + 6, cy - 3.5f}};
  }
  // The squares are centred on the line's two inner points.
  icon.squares[0] = {cx - 3.5f, cy + 2, cx - 0.5f, cy + 5};
  icon.squares[1] = {cx + 0.5f, cy - 5, cx + 3.5f, cy - 2};
  return icon;
}

}  // namespace app::arrange
