// The warp-marker line of a stretched clip and pulling its markers onto the tempo grid.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/model/warp_map.h"
#include "engine/tempo/warp_quantize.h"

namespace {

stretch::StretchState plain(double source_length, double length) {
  stretch::StretchState s;
  s.source_asset = s.rendered_asset = "a";
  s.source_length = source_length;
  s.length = length;
  return s;
}

TEST(WarpLine, BothWaysThroughMarkersAndBeyondTheEnds) {
  stretch::StretchState s = plain(4, 8);
  EXPECT_DOUBLE_EQ(stretch::src_at(s, 4), 2);
  EXPECT_DOUBLE_EQ(stretch::dst_at(s, 3), 6);
  s.markers = {{1, 3}};  // the first source second lasts three
  EXPECT_DOUBLE_EQ(stretch::src_at(s, 1.5), 0.5);
  EXPECT_DOUBLE_EQ(stretch::src_at(s, 5.5), 2.5);  // the other three seconds fill five
  EXPECT_DOUBLE_EQ(stretch::dst_at(s, 2), 3 + 5.0 / 3);
  EXPECT_DOUBLE_EQ(stretch::src_at(s, 10), 5.2);  // the last piece carries on
  for (double d : {0.25, 2.0, 4.0, 7.5}) EXPECT_NEAR(stretch::dst_at(s, stretch::src_at(s, d)), d, 1e-12);
}

// Moves markers exactly to their new times (no neighbours to respect in these cases).
tempo::QuantizeSteps direct_steps(int* pins) {
  tempo::QuantizeSteps steps;
  steps.pin_around = [pins](stretch::StretchState&, const std::vector<double>&, double, double, double) {
    ++*pins;
  };
  steps.apply_moves = [](const model::Clip& clip, stretch::StretchState& s, std::pair<double, double>,
                         const std::vector<std::pair<std::size_t, double>>& moves) {
    for (const auto& [i, t] : moves) s.markers[i].dst = t - clip.start + clip.offset;
  };
  return steps;
}

TEST(WarpQuantize, StrengthGridAndBars) {
  const tempo::TempoMap map(120, 4, 4);
  model::Clip clip = model::Clip::audio("c", "a", 10.0, 8.0);
  int pins = 0;
  const auto steps = direct_steps(&pins);
  struct Case {
    double grid, strength;
    bool bars;
    double marker_dst;  // heard at 10 + dst
    double want_dst, before, after;
  } cases[] = {
      {0.5, 1.0, false, 0.9, 1.0, 0.1, 0.0},  // 10.9 s to the eighth at 11.0 s
      {0.5, 0.0, false, 0.9, 0.9, 0.1, 0.1},  // strength 0 moves nothing
      {0.5, 0.5, false, 0.9, 0.95, 0.1, 0.05},
      {0.0, 1.0, false, 0.9, 0.9, 0.0, 0.0},  // no grid: recorded, distance 0
  };
  for (const Case& c : cases) {
    stretch::StretchState s = plain(8, 8);
    s.markers = {{c.marker_dst, c.marker_dst}};
    tempo::QuantizeArgs a;
    a.range = {0, 8};
    a.markers = std::vector<std::size_t>{0};
    a.grid = c.grid;
    a.strength = c.strength;
    const auto r = stretch::markers::quantize(map, clip, s, a, steps);
    EXPECT_EQ(r.moved, 1u);
    EXPECT_NEAR(s.markers[0].dst, c.want_dst, 1e-9);
    EXPECT_NEAR(r.before, c.before, 1e-9);
    EXPECT_NEAR(r.after, c.after, 1e-9);
  }
  EXPECT_EQ(pins, 4);

  // To bars at 120 bpm: heard at 2.9 s goes to 2.0 s; exactly between 2 and 4 s goes to 2.0 s.
  model::Clip at0 = model::Clip::audio("c", "a", 0.0, 8.0);
  for (double heard : {2.9, 3.0}) {
    stretch::StretchState s = plain(8, 8);
    s.markers = {{heard, heard}};
    tempo::QuantizeArgs a;
    a.range = {0, 8};
    a.markers = std::vector<std::size_t>{0};
    a.to_bars = true;
    stretch::markers::quantize(map, at0, s, a, steps);
    EXPECT_NEAR(s.markers[0].dst, 2.0, 1e-9) << heard;
  }
}

TEST(WarpQuantize, NewMarkersOnAttacksAndTheRange) {
  const tempo::TempoMap map(120, 4, 4);
  const model::Clip clip = model::Clip::audio("c", "a", 0.0, 8.0);
  int pins = 0;
  const auto steps = direct_steps(&pins);
  stretch::StretchState s = plain(8, 8);
  s.markers = {{3.02, 3.02}};
  tempo::QuantizeArgs a;
  a.range = {1, 7};
  // 1.004 is too near the range's start, 3.0 too near the marker, 7.5 outside the range.
  a.transients = {1.004, 1.1, 3.0, 4.4, 7.5};
  a.grid = 1;
  const auto r = stretch::markers::quantize(map, clip, s, a, steps);
  EXPECT_EQ(pins, 0);
  ASSERT_EQ(s.markers.size(), 3u);
  EXPECT_EQ(r.moved, 3u);
  EXPECT_NEAR(s.markers[0].dst, 1.0, 1e-9);  // 1.1 s to the beat at 1.0 s
  EXPECT_NEAR(s.markers[1].dst, 3.0, 1e-9);
  EXPECT_NEAR(s.markers[2].dst, 4.5, 1e-9);
  EXPECT_NEAR(r.before, 0.1 + 0.02 + 0.1, 1e-9);

  // An index beyond the markers chooses nothing; a marker outside the range never moves.
  stretch::StretchState t = plain(8, 8);
  t.markers = {{0.5, 0.6}};
  a.markers = std::vector<std::size_t>{7};
  EXPECT_EQ(stretch::markers::quantize(map, clip, t, a, steps).moved, 0u);
  a.markers = std::vector<std::size_t>{0};
  EXPECT_EQ(stretch::markers::quantize(map, clip, t, a, steps).moved, 0u);
  EXPECT_DOUBLE_EQ(t.markers[0].dst, 0.6);

  // A marker the mapping leaves out (five times its source span) does not bend where a new
  // marker goes: the attack at 2 s sounds at 4 s, as the rendered audio plays it.
  stretch::StretchState u = plain(4, 8);
  u.markers = {{0.5, 2.5}};
  tempo::QuantizeArgs none;
  none.range = {0, 4};
  none.transients = {2.0};
  stretch::markers::quantize(map, clip, u, none, steps);
  ASSERT_EQ(u.markers.size(), 2u);
  EXPECT_DOUBLE_EQ(u.markers[1].dst, 4.0);
}

TEST(WarpQuantize, ChosenIndicesNameTheMarkersBeforePinning) {
  const tempo::TempoMap map(120, 4, 4);
  const model::Clip clip = model::Clip::audio("c", "a", 0.0, 8.0);
  tempo::QuantizeSteps steps = direct_steps(nullptr);
  // Pinning adds a fixed marker ahead of the first chosen one, as the stretch engine does.
  steps.pin_around = [](stretch::StretchState& s, const std::vector<double>&, double, double, double src) {
    if (src == 1.2) s.markers.insert(s.markers.begin(), {0.5, 0.5});
  };
  stretch::StretchState s = plain(8, 8);
  s.markers = {{1.2, 1.2}, {2.9, 2.9}};
  tempo::QuantizeArgs a;
  a.range = {0, 8};
  a.markers = std::vector<std::size_t>{0, 1};
  a.grid = 1;
  const auto r = stretch::markers::quantize(map, clip, s, a, steps);
  EXPECT_EQ(r.moved, 2u);
  ASSERT_EQ(s.markers.size(), 3u);
  EXPECT_DOUBLE_EQ(s.markers[0].dst, 0.5);  // the pinned marker stays
  EXPECT_NEAR(s.markers[1].dst, 1.0, 1e-9);
  EXPECT_NEAR(s.markers[2].dst, 3.0, 1e-9);
}

}  // namespace
