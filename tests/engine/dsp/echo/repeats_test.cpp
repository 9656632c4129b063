// The echo's repeat display.
#include "engine/dsp/echo/repeats.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(EchoRepeats, StereoPingPongAndFeel) {
  {  // Defaults: every 0.35 s, 9.12 dB down per repeat, to -70 dB: eight repeats.
    const auto r = dsp::echo::repeats({}, 120, 10);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_DOUBLE_EQ(r[0].time, 0.35);
    EXPECT_FLOAT_EQ(r[0].level_db, 0.0f);
    EXPECT_NEAR(r[7].time, 2.8, 1e-9);
    EXPECT_NEAR(r[7].level_db, -63.83f, 0.01f);
    EXPECT_TRUE(r[3].left && r[3].right);
  }
  // No feedback: only the first repeat.
  EXPECT_EQ(dsp::echo::repeats({{"feedback", 0}}, 120, 10).size(), 1u);
  // Synced: half a beat at 120 bpm; tempo 0 counts as 1 bpm, a minute per beat.
  EXPECT_DOUBLE_EQ(dsp::echo::repeats({{"sync", 0.5}}, 120, 10)[0].time, 0.25);
  EXPECT_TRUE(dsp::echo::repeats({{"sync", 1}}, 0, 30).empty());
  {  // Ping-pong with feel 33: long-short pairs, alternating sides.
    const auto r = dsp::echo::repeats({{"ping_pong", 1}, {"feel", 33}, {"time_ms", 300}}, 120, 10);
    ASSERT_GE(r.size(), 3u);
    EXPECT_NEAR(r[0].time, 1.33 * 0.3, 1e-9);
    EXPECT_TRUE(r[0].left && !r[0].right);
    EXPECT_NEAR(r[1].time, 2.0 * 0.3, 1e-9);
    EXPECT_TRUE(!r[1].left && r[1].right);
    EXPECT_NEAR(r[2].time, 3.33 * 0.3, 1e-9);
  }
  // At most 256 repeats whatever the window.
  EXPECT_EQ(dsp::echo::repeats({{"feedback", 0.99}, {"time_ms", 10}}, 120, 1e6).size(), 256u);
}

TEST(EchoRepeats, SpaceEchoHeads) {
  // Heads 1 and 3, 0.3 s, feedback 0.5: each cycle's heads at one level, cycles 6 dB apart.
  const auto r = dsp::echo::repeats(
      {{"style", 3}, {"heads", 5}, {"time_ms", 300}, {"feedback", 0.5}, {"ping_pong", 1}}, 120, 2.0);
  ASSERT_GE(r.size(), 4u);
  const double times[] = {0.3, 0.9, 1.2, 1.8};
  const float levels[] = {-3.01f, -3.01f, -9.03f, -9.03f};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(r[i].time, times[i], 1e-9) << i;
    EXPECT_NEAR(r[i].level_db, levels[i], 0.01f) << i;
    EXPECT_TRUE(r[i].left && r[i].right);  // ping-pong does not apply to the space echo
  }
  EXPECT_EQ(r[2].index, 1u);
  for (std::size_t i = 1; i < r.size(); ++i) EXPECT_LE(r[i - 1].time, r[i].time);
  // No delay time and full feedback never fade or leave the window: the cycles stop at 256.
  EXPECT_EQ(dsp::echo::repeats({{"style", 3}, {"heads", 0}, {"time_ms", 0}, {"feedback", 1}}, 120, 10).size(),
            256u);
}

}  // namespace
