#include "ui/view_calc/ruler_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using app::arrange::grid_lines;
using app::arrange::ruler_marks;
using app::tempo_ui::Grid;
using app::tempo_ui::GridStep;
using app::views::Rect;
using ::tempo::TempoMap;

GridStep beats(double b) { return {GridStep::Kind::beats, b, 1}; }
GridStep bars(std::uint32_t n) { return {GridStep::Kind::bars, 0, n}; }

// A map with a tempo change at beat 8 (120 bpm, then 60 bpm) and a 3/4 bar from bar 4 on.
TempoMap changing_map() {
  model::TempoTrack track;
  track.points = {{0, 120, false}, {8, 60, false}};
  track.sigs = {{{3, 4}, 4}};
  return TempoMap({4, 4}, track, 120);
}

TEST(GridStepTest, SettingsAndAdaptiveZoomsGiveTheirSteps) {
  const TempoMap common(120, 4, 4);
  const TempoMap compound(120, 6, 8);
  struct Case {
    const TempoMap* map;
    Grid grid;
    double zoom;
    GridStep want;
  };
  const Case cases[] = {
      {&common, Grid::note(8, true), 100, beats(1.0 / 3)},
      {&common, Grid::note(2), 100, beats(2)},
      {&common, Grid::note(32), 1, beats(0.125)},
      {&common, Grid::bar(), 0.01, bars(1)},
      {&common, Grid::bar(), 5000, bars(1)},
      {&common, Grid::adaptive(), 100, beats(0.5)},    // 1/8 beat 6.25 pt, 1/4 12.5, 1/2 25
      {&common, Grid::adaptive(), 224, beats(0.125)},  // 1/8 beat exactly 14 pt
      {&common, Grid::adaptive(), 4, bars(2)},         // one bar 8 pt, two 16
      {&common, Grid::adaptive(), 0.1, bars(32)},      // even 16 bars are 3.2 pt
      {&common, Grid::adaptive(), std::nan(""), bars(32)},
      {&compound, Grid::adaptive(), 448, beats(0.0625)},  // works in eighth notes
      {&compound, Grid::adaptive(), 100, beats(0.5)},
      {&compound, Grid::adaptive(), 5, bars(2)},  // a 6/8 bar is 3 beats: 7.5 pt
  };
  for (const Case& c : cases) {
    const GridStep got = app::tempo_ui::grid_step(*c.map, c.grid, c.zoom, 1.0);
    EXPECT_EQ(got.kind, c.want.kind) << app::tempo_ui::grid_label(c.grid) << " at " << c.zoom;
    if (got.kind == GridStep::Kind::beats) {
      EXPECT_NEAR(got.beats, c.want.beats, 1e-12);
    } else {
      EXPECT_EQ(got.bars, c.want.bars);
    }
  }
  // The adaptive step follows the tempo at the time asked: after the change to 60 bpm a
  // beat is twice as wide.
  const TempoMap changing = changing_map();
  EXPECT_EQ(app::tempo_ui::grid_step(changing, Grid::adaptive(), 60, 1.0), beats(0.5));
  EXPECT_EQ(app::tempo_ui::grid_step(changing, Grid::adaptive(), 60, 6.0), beats(0.25));
}

TEST(SnapTimeTest, SnapsToBarsBeatsAndTripletsAcrossTempoAndMeterChanges) {
  const TempoMap common(120, 4, 4);
  const TempoMap changing = changing_map();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const TempoMap* map;
    GridStep step;
    double time;
    double want;
  };
  const Case cases[] = {
      {&common, beats(1), 0.74, 0.5},
      {&common, beats(1), 0.76, 1.0},
      {&common, beats(1.0 / 3), 0.17, 1.0 / 6},  // triplet eighths
      {&common, beats(1.0 / 3), 0.26, 1.0 / 3},
      {&common, beats(1), -3, 0},
      {&common, beats(1), nan, 0},
      {&common, beats(0), 1.234, 1.234},
      {&common, beats(0), -1, 0},
      {&common, bars(1), 0.99, 0},
      {&common, bars(1), 1.01, 2},
      {&common, bars(4), 12.0, 8.0},  // in bar 6: bars 4 and 8 equally near, the earlier wins
      {&common, bars(4), 12.01, 16.0},
      {&common, bars(4), 9.5, 8.0},
      // 120 bpm until beat 8 (4 s), then 60 bpm: beats are 1 s apart.
      {&changing, beats(1), 4.4, 4.0},
      {&changing, beats(1), 4.6, 5.0},
      {&changing, beats(0.5), 5.3, 5.5},
      {&changing, bars(1), 5.9, 4.0},  // bar 2 spans 4..8 s
      {&changing, bars(1), 6.1, 8.0},
      // Bar 4 (3/4) starts at beat 16 = 12 s and lasts 3 s; half notes count from its start,
      // and the next bar line is nearer than the line at 2 beats.
      {&changing, beats(2), 14.0, 14.0},
      {&changing, beats(2), 14.7, 15.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(app::tempo_ui::snap_time(*c.map, c.step, c.time), c.want, 1e-9)
        << "step " << c.step.beats << "/" << c.step.bars << " at " << c.time;
  }
}

TEST(BarSpanTest, GivesTheBarUnderATime) {
  const TempoMap changing = changing_map();
  struct Case {
    double time, start, length;
  };
  const Case cases[] = {{-5, 0, 2}, {1.99, 0, 2}, {2.0, 2, 2}, {5, 4, 4}, {13, 12, 3}, {15.0, 15, 3}};
  for (const Case& c : cases) {
    const app::tempo_ui::BarSpan span = app::tempo_ui::bar_span_at(changing, c.time);
    EXPECT_NEAR(span.start, c.start, 1e-9) << c.time;
    EXPECT_NEAR(span.length, c.length, 1e-9) << c.time;
  }
}

TEST(ShortNumberTest, KeepsThreeDecimalsWithoutTrailingZeros) {
  const std::pair<double, const char*> cases[] = {{1.05, "1.05"},     {2, "2"},      {92.5, "92.5"},
                                                  {0.12345, "0.123"}, {100, "100"},  {-0.0001, "-0"},
                                                  {1.25, "1.25"},     {-0.5, "-0.5"}};
  for (const auto& [value, want] : cases) EXPECT_EQ(app::tempo_ui::short_number(value), want) << value;
}

TEST(GridMenuTest, OffersTheEightSettingsInOrder) {
  std::vector<std::string> labels;
  for (const Grid& g : app::tempo_ui::grid_choices()) labels.push_back(app::tempo_ui::grid_label(g));
  EXPECT_EQ(labels,
            (std::vector<std::string>{"Adaptive", "Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/32"}));
}

// A view of `width` points starting at time `from`, at `zoom` points per second.
struct View {
  double zoom;
  double from = 0;
  float width = 200;
  app::arrange::TimeToX to_x() const {
    return [z = zoom, f = from](double t) { return static_cast<float>((t - f) * z); };
  }
  app::arrange::XToTime to_time() const {
    return [z = zoom, f = from](float x) { return f + x / z; };
  }
  Rect rect() const { return {0, 10, width, 30}; }
};

struct Counted {
  int bar = 0, note = 0, minor = 0;
};
Counted count(const std::vector<app::views::Line>& lines) {
  Counted c;
  for (const auto& l : lines) {
    c.bar += l.colour == app::arrange::k_grid_bar;
    c.note += l.colour == app::arrange::k_grid_note;
    c.minor += l.colour == app::arrange::k_grid_minor;
  }
  return c;
}

TEST(GridLinesTest, DrawsStepLinesOnlyWhereBarsAreWideEnough) {
  const TempoMap common(120, 4, 4);  // a bar is 2 s
  struct Case {
    Grid grid;
    double zoom;
    float width;
    int bar, note, minor;
  };
  const Case cases[] = {
      // Triplet eighths: 12 intervals a bar, 11 lines, every third on a quarter note.
      {Grid::note(8, true), 36, 72, 2, 2 * 3, 2 * 8},
      {Grid::note(8, true), 35.9, 72, 2, 0, 0},  // a bar under 72 points: no step lines
      {Grid::note(8), 100, 400, 3, 3 * 3, 3 * 4},
      // Bars 8 points apart: a bar line only 12 points after the last one drawn.
      {Grid::bar(), 4, 100, 7, 0, 0},
      {Grid::adaptive(), 4, 100, 7, 0, 0},
  };
  for (const Case& c : cases) {
    View v{c.zoom, 0, c.width};
    const auto lines = grid_lines(v.rect(), common, c.grid, 80, c.zoom, v.to_x(), v.to_time());
    const Counted got = count(lines);
    EXPECT_EQ(got.bar, c.bar) << app::tempo_ui::grid_label(c.grid) << " at " << c.zoom;
    EXPECT_EQ(got.note, c.note) << app::tempo_ui::grid_label(c.grid) << " at " << c.zoom;
    EXPECT_EQ(got.minor, c.minor) << app::tempo_ui::grid_label(c.grid) << " at " << c.zoom;
    for (const auto& l : lines) {
      EXPECT_EQ(l.a.y, 10);
      EXPECT_EQ(l.b.y, 80);
    }
  }
  // A view beginning before time 0 starts at the first bar; lines follow a tempo change.
  View before{50, -1, 400};
  auto lines =
      grid_lines(before.rect(), changing_map(), Grid::note(4), 80, 50, before.to_x(), before.to_time());
  ASSERT_FALSE(lines.empty());
  EXPECT_FLOAT_EQ(lines[3].a.x, 50);  // three quarter lines of bar 1, then its bar line at 0 s
  EXPECT_EQ(lines[3].colour, app::arrange::k_grid_bar);
  EXPECT_FLOAT_EQ(lines[0].a.x, 75);
  // Bar 2 starts at 4 s: its quarter lines are 1 s (50 points) apart at 60 bpm.
  std::vector<float> bar2;
  for (const auto& l : lines) {
    if (l.a.x > 250 && l.a.x < 450) bar2.push_back(l.a.x);
  }
  EXPECT_EQ(bar2, (std::vector<float>{300, 350, 400}));
}

TEST(RulerTest, LabelsBarsBySpacingAndBeatsWhenWide) {
  const TempoMap common(120, 4, 4);
  struct Case {
    double zoom;
    float width;
    std::vector<std::string> labels;
    int short_lines;
    int ticks;
  };
  const Case cases[] = {
      // 8-point bars: every 8th bar labelled, the others get a short line.
      {4, 200, {"1", "9", "17", "25"}, 22, 0},
      // 6-point bars: every 16th bar labelled, nothing else.
      {3, 200, {"1", "17", "33"}, 0, 0},
      // 200-point bars: every bar labelled, beat ticks 50 points apart but no beat labels.
      {100, 400, {"1", "2", "3"}, 0, 9},
      // 320-point bars: beats 80 points wide get labels too.
      {160, 400, {"1", "1.2", "1.3", "1.4", "2", "2.2", "2.3", "2.4"}, 0, 6},
  };
  for (const Case& c : cases) {
    View v{c.zoom, 0, c.width};
    const auto marks = ruler_marks(v.rect(), common, v.to_x(), v.to_time());
    std::vector<std::string> labels;
    for (const auto& l : marks.labels) labels.push_back(l.text);
    EXPECT_EQ(labels, c.labels) << c.zoom;
    int short_lines = 0, ticks = 0, long_lines = 0;
    for (const auto& l : marks.lines) {
      short_lines += l.a.y == 30 - 6;
      ticks += l.a.y == 30 - 4;
      long_lines += l.a.y == 10 + 11;
    }
    EXPECT_EQ(short_lines, c.short_lines) << c.zoom;
    EXPECT_EQ(ticks, c.ticks) << c.zoom;
    EXPECT_EQ(long_lines, static_cast<int>(std::count_if(
                              labels.begin(), labels.end(),
                              [](const std::string& s) { return s.find('.') == std::string::npos; })))
        << c.zoom;
  }
  // A view starting before 0 begins with bar 1; labels sit 4 points right of their line.
  View before{100, -0.5, 400};
  const auto marks = ruler_marks(before.rect(), common, before.to_x(), before.to_time());
  ASSERT_FALSE(marks.labels.empty());
  EXPECT_EQ(marks.labels[0].text, "1");
  EXPECT_FLOAT_EQ(marks.labels[0].at.x, 54);
  EXPECT_FLOAT_EQ(marks.labels[0].at.y, 29.5f);
}

TEST(TempoIconTest, DrawsNoLineWhenTransparent) {
  const auto icon = app::arrange::small_icon({0, 0, 20, 10}, app::views::rgb(0xffffff));
  ASSERT_EQ(icon.line.size(), 4u);
  EXPECT_EQ(icon.line[0], (app::views::Point{4, 8.5f}));
  EXPECT_FLOAT_EQ(icon.squares[1].left, 10.5f);
  EXPECT_TRUE(app::arrange::small_icon({0, 0, 20, 10}, 0x00ffffff).line.empty());
}

}  // namespace

namespace {

TEST(LaneBarLinesTest, SpacesLinesFromTheLastDrawn) {
  const TempoMap common(120, 4, 4);                                      // 2 s bars
  const auto to_x = [](double t) { return static_cast<float>(t * 5); };  // 10-point bars
  float last = -std::numeric_limits<float>::infinity();
  EXPECT_EQ(app::arrange::lane_bar_lines(common, to_x, last, -3, 10), (std::vector<float>{0, 20, 40}));
  EXPECT_EQ(last, 40);
  // The next call carries on from the last line drawn, not from the last bar.
  EXPECT_EQ(app::arrange::lane_bar_lines(common, to_x, last, 10, 16), (std::vector<float>{60, 80}));
}

}  // namespace
