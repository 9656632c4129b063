/*
 * Checks a map built from one tempo and one time signature: its conversions among seconds,
 * quarter-note beats and bars, its limits on odd input, and its search for the next tick.
 */
#include "engine/tempo/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tempo::TempoMap;
using Kind = TempoMap::TickKind;

TEST(TempoMap, ConvertsBetweenSecondsBeatsAndBars) {
  const TempoMap map(90, 6, 8);
  // 90 bpm is 1.5 quarter notes a second, so 2 s gives 3 beats; times before zero convert linearly
  // to negative beats.
  EXPECT_DOUBLE_EQ(map.sec_to_beat(2), 3);
  EXPECT_DOUBLE_EQ(map.beat_to_sec(3), 2);
  EXPECT_DOUBLE_EQ(map.sec_to_beat(-1), -1.5);
  EXPECT_DOUBLE_EQ(map.beats_between(1, 5), 6);
  EXPECT_DOUBLE_EQ(map.bar_to_beat(2), 6);  // a bar of 6/8 is three quarter notes
  EXPECT_DOUBLE_EQ(map.bar_pos(4.5).bar, 1);
  EXPECT_DOUBLE_EQ(map.bar_pos(4.5).in_bar, 3);  // eighths into the bar
  const TempoMap::Meter meter = map.at_sample(123456, 48000);
  EXPECT_EQ(meter.bpm, 90);
  EXPECT_EQ(meter.sig_num, 6u);
  EXPECT_EQ(meter.sig_den, 8u);
}

TEST(TempoMap, LimitsTempoAndSignature) {
  struct Case {
    double bpm;
    std::uint32_t num, den;
    double want_bpm;
    std::uint32_t want_num, want_den;
  };
  // Finite values clamp to the nearest limit, but an infinite tempo falls back to 120 like NaN,
  // not to the 999 ceiling.
  const Case cases[] = {{5, 0, 0, 20, 1, 1},
                        {5000, 99, 128, 999, 64, 64},
                        {std::nan(""), 3, 4, 120, 3, 4},
                        {INFINITY, 3, 4, 120, 3, 4}};
  for (const Case& c : cases) {
    const TempoMap::Meter meter = TempoMap(c.bpm, c.num, c.den).at_sample(0, 48000);
    EXPECT_EQ(meter.bpm, c.want_bpm) << c.bpm;
    EXPECT_EQ(meter.sig_num, c.want_num);
    EXPECT_EQ(meter.sig_den, c.want_den);
  }
}

TEST(TempoMap, NextTickAtOrAfterATime) {
  const TempoMap map(120, 3, 4);
  struct Case {
    std::uint32_t subdivision;
    double from;
    double time;
    Kind kind;
  };
  // At 120 bpm in 3/4 a beat lasts 0.5 s and a bar 1.5 s. Where ticks coincide the strongest kind
  // wins: 1.5 is a bar even with four subdivisions. Subdivision 0 acts as 1, and a search from -3
  // skips ahead to 0.
  const Case cases[] = {
      {1, 0, 0, Kind::bar},      {1, 0.0000001, 0.5, Kind::beat},   {1, 0.5, 0.5, Kind::beat},
      {1, 1.2, 1.5, Kind::bar},  {2, 0.1, 0.25, Kind::subdivision}, {2, 0.3, 0.5, Kind::beat},
      {0, 0.7, 1.0, Kind::beat}, {4, 1.5, 1.5, Kind::bar},          {1, -3, 0, Kind::bar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.subdivision << " from " << c.from);
    const TempoMap::Tick tick = map.next_tick(c.from, c.subdivision);
    EXPECT_DOUBLE_EQ(tick.time, c.time);
    EXPECT_EQ(tick.kind, c.kind);
  }
}

}  // namespace
