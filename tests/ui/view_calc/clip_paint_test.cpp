// Clip painting: waveform columns from cached peaks, fade geometry and stretch badges.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ui/view_calc/fade_paint.h"
#include "ui/view_calc/stretch_badge.h"
#include "ui/view_calc/waveform_paint.h"

namespace {

using app::arrange::WaveformView;
using app::views::Point;
using app::views::Rect;

std::vector<Point> columns(const WaveformView& v, const std::vector<float>& mins,
                           const std::vector<float>& maxs) {
  std::vector<Point> out;
  app::arrange::waveform_columns(v, mins, maxs, out);
  return out;
}

TEST(WaveformTest, ColumnsReadTheBinsTheyCover) {
  // Ten bins over 10 s; bin k spans -k/10 .. k/10.
  std::vector<float> mins, maxs;
  for (int k = 0; k < 10; ++k) {
    mins.push_back(-k / 10.0f);
    maxs.push_back(k / 10.0f);
  }
  const Rect rect{0, 0, 100, 22};  // mid 11, half 10
  // Zoomed in: 100 columns across one second all repeat bin 0 (drawn as a 1-point line);
  // the closing column at x = 100 starts bin 1.
  auto in = columns({rect, rect, 10, 0, 1, 1}, mins, maxs);
  ASSERT_EQ(in.size(), 2u * 101);
  EXPECT_EQ(in[0], (Point{0, 10.5f}));
  EXPECT_EQ(in[199], (Point{99, 11.5f}));
  EXPECT_EQ(in[200], (Point{100, 10}));
  EXPECT_EQ(in[201], (Point{100, 12}));
  // Past the file's end columns stay on the last bin.
  auto end = columns({rect, rect, 10, 9.5, 5, 1}, mins, maxs);
  EXPECT_EQ(end.back(), (Point{100, 11 + 0.9f * 10}));
  // Zoomed out: each column covers every bin under it; the widest one wins.
  std::vector<float> lo(1000, 0.0f), hi(1000, 0.0f);
  hi[150] = 0.8f;
  lo[151] = -0.4f;
  auto out = columns({{0, 0, 10, 22}, {0, 0, 10, 22}, 10, 0, 10, 1}, lo, hi);
  ASSERT_EQ(out.size(), 2u * 11);
  EXPECT_FLOAT_EQ(out[2].y, 11 - 8);
  EXPECT_FLOAT_EQ(out[3].y, 11 + 4);
  EXPECT_FLOAT_EQ(out[4].y, 10.5f);  // column 2 is silent
  // A column that starts exactly on a bin boundary reads from that bin on: two bins over
  // 1.9 s, the column at x = 5 starts at 0.95 s, the start of bin 1.
  auto edge = columns({{0, 0, 10, 22}, {0, 0, 10, 22}, 1.9, 0, 1.9, 1}, {-0.8f, -0.1f}, {0.2f, 0.6f});
  ASSERT_EQ(edge.size(), 2u * 11);
  EXPECT_FLOAT_EQ(edge[10].y, 11 - 6);
  EXPECT_FLOAT_EQ(edge[11].y, 11 + 1);
}

TEST(WaveformTest, ClampsScalesAndLimitsTheColumns) {
  const Rect rect{10, 100, 60, 140};  // mid 120, half 19
  const std::vector<float> full_lo(50, -1.0f), full_hi(50, 1.0f), silent(50, 0.0f);
  // Gain 2 on full-scale peaks stays one point inside the rectangle.
  auto loud = columns({rect, rect, 5, 0, 5, 2}, full_lo, full_hi);
  EXPECT_FLOAT_EQ(loud[0].y, 101);
  EXPECT_FLOAT_EQ(loud[1].y, 139);
  // Silence is a 1-point line through the middle.
  auto quiet = columns({rect, rect, 5, 0, 5, 1}, silent, silent);
  EXPECT_FLOAT_EQ(quiet[0].y, 119.5f);
  EXPECT_FLOAT_EQ(quiet[1].y, 120.5f);
  // Only the visible part is built: whole points from floor(left) to ceil(right).
  auto part = columns({rect, {20.5f, 0, 30.2f, 0}, 5, 0, 5, 1}, silent, silent);
  ASSERT_EQ(part.size(), 2u * 12);
  EXPECT_EQ(part.front().x, 20);
  EXPECT_EQ(part.back().x, 31);
  // Lists of different lengths are read only as far as the shorter: 3 bins over 3 s.
  const std::vector<float> five_lo(5, -0.5f), three_hi{0.1f, 0.2f, 0.3f};
  auto uneven = columns({{0, 0, 3, 22}, {0, 0, 3, 22}, 3, 0, 3, 1}, five_lo, three_hi);
  ASSERT_EQ(uneven.size(), 8u);
  EXPECT_FLOAT_EQ(uneven[4].y, 11 - 0.3f * 10);
  // Nothing to draw.
  for (const WaveformView& v : {WaveformView{rect, rect, 0, 0, 5, 1}, WaveformView{rect, rect, 5, 0, 0, 1},
                                WaveformView{{0, 0, 0.5f, 10}, {0, 0, 0.5f, 10}, 5, 0, 5, 1},
                                WaveformView{rect, {70, 0, 80, 0}, 5, 0, 5, 1}}) {
    EXPECT_TRUE(columns(v, full_lo, full_hi).empty());
  }
  EXPECT_TRUE(columns({rect, rect, 5, 0, 5, 1}, {}, full_hi).empty());
  std::vector<unsigned> idx;
  app::arrange::waveform_indices(3, idx);
  EXPECT_EQ(idx, (std::vector<unsigned>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
}

TEST(FadesTest, LongFadesStopAtTheOtherEdgeAndHandlesStayInside) {
  model::Clip clip;
  clip.fade_in = 4;  // longer than the 3-second clip
  const Rect r{0, 0, 300, 40};
  auto pic = app::arrange::fades_picture(r, clip, true, 100);
  ASSERT_EQ(pic.in.outline.size(), 2u);
  EXPECT_EQ(pic.in.outline.back(), (Point{300, 10}));  // the engine is at 3/4 there
  EXPECT_EQ(pic.in.shade.back(), (Point{300, 0}));
  EXPECT_TRUE(pic.out.outline.empty());
  EXPECT_FLOAT_EQ(pic.handle_in.left + 3.5f, 296);
  EXPECT_FLOAT_EQ(pic.handle_out.left + 3.5f, 296);
  // A selected clip without fades shows both handles 4 points in from its edges.
  model::Clip plain;
  pic = app::arrange::fades_picture({10, 20, 110, 60}, plain, true, 100);
  EXPECT_TRUE(pic.in.outline.empty());
  ASSERT_TRUE(pic.handles);
  EXPECT_EQ(pic.handle_in.left, 10.5f);
  EXPECT_EQ(pic.handle_in.top, 21.5f);
  EXPECT_EQ(pic.handle_in.right - pic.handle_in.left, 7);
  EXPECT_EQ(pic.handle_out.left, 102.5f);
  // Narrower than 8 points: clamped between the two bounds whichever way round.
  pic = app::arrange::fades_picture({0, 0, 6, 40}, plain, true, 100);
  EXPECT_EQ(pic.handle_in.left + 3.5f, 2);
  EXPECT_EQ(pic.handle_out.left + 3.5f, 4);
}

model::Clip stretched(double length, double source, double pitch) {
  model::Clip c;
  c.asset = "r1";
  c.stretch.emplace();
  c.stretch->rendered_asset = "r1";
  c.stretch->length = length;
  c.stretch->source_length = source;
  c.stretch->pitch = pitch;
  return c;
}

TEST(StretchBadgeTest, TextPartsSizeAndPlace) {
  struct Case {
    model::Clip clip;
    const char* text;  // nullptr: no badge
  };
  auto warped = stretched(4, 2, 12);
  warped.stretch->markers = {{1, 1}};
  warped.stretch->follow_tempo = true;
  auto replaced = stretched(4, 2, 0);
  replaced.asset = "other";
  auto on_line = stretched(4, 2, 0);
  on_line.stretch->markers = {{1, 2.001}};
  const Case cases[] = {
      {warped, "\u00d72  +12 st  warp  follow"},
      {stretched(1.0003, 1, -0.004), nullptr},
      {stretched(1.25, 1, -0.5), "\u00d71.25  \u22120.5 st"},
      {stretched(1, 0, 0.01), "+0.01 st"},
      {replaced, nullptr},
      {on_line, "\u00d72"},
      {model::Clip{}, nullptr},
  };
  for (const Case& c : cases) {
    const auto text = app::arrange::stretch_badge_text(c.clip);
    if (c.text == nullptr) {
      EXPECT_FALSE(text.has_value()) << *text;
    } else {
      EXPECT_EQ(text.value_or("none"), c.text);
    }
  }
  // 24 characters: 145.2 points wide, drawn only in a clip 175.2 points wide or more.
  auto badge = app::arrange::stretch_badge({0, 10, 175.25f, 30}, warped);
  EXPECT_FLOAT_EQ(badge.taken, 149.2f);
  EXPECT_NEAR(badge.box.left, 175.25f - 145.2f - 2, 1e-3);
  EXPECT_FLOAT_EQ(badge.box.bottom, 28.5f);
  EXPECT_FLOAT_EQ(badge.text.at.x, badge.box.left + 14);
  EXPECT_FLOAT_EQ(badge.text.at.y, 20);
  EXPECT_FLOAT_EQ(badge.arrow[0].b.x - badge.arrow[0].a.x, 8);
  EXPECT_EQ(app::arrange::stretch_badge({0, 10, 175.15f, 30}, warped).taken, 0);
}

}  // namespace

namespace {

TEST(FadeCurveTest, TwentyFivePointsMeetingAtBothEnds) {
  const app::views::Rect r{10, 20, 58, 60};
  for (bool fade_in : {true, false}) {
    const auto straight = app::arrange::fade_curve_points(r, false, fade_in);
    const auto curved = app::arrange::fade_curve_points(r, true, fade_in);
    ASSERT_EQ(straight.size(), 25u);
    ASSERT_EQ(curved.size(), 25u);
    EXPECT_EQ(straight.front(), (app::views::Point{10, fade_in ? 60.0f : 20.0f}));
    EXPECT_EQ(straight.back(), (app::views::Point{58, fade_in ? 20.0f : 60.0f}));
    EXPECT_NEAR(curved.front().y, straight.front().y, 1e-4);
    EXPECT_NEAR(curved.back().y, straight.back().y, 1e-4);
    // Halfway: equal gain 1/2, equal power sqrt(1/2), both ways.
    EXPECT_FLOAT_EQ(straight[12].x, 34);
    EXPECT_NEAR(straight[12].y, 40, 1e-4);
    EXPECT_NEAR(curved[12].y, 60 - std::sqrt(0.5) * 40, 1e-4);
  }
}

}  // namespace
