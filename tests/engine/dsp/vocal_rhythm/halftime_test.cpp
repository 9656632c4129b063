// Halftime / Stutter on rendered audio: the read map of each mode, the pattern, the window cap,
// transport jumps and the history read.
#include "engine/dsp/vocal_rhythm/halftime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"

namespace {

using dsp::vocal_rhythm::halftime::Halftime;

// A ramp: sample i is i / 100000, so any read position shows in the output.
std::vector<float> ht_ramp(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i) / 100000.0f;
  return x;
}

// The wet output is in + (wet − in) x amount, so a fully wet sample is the read sample to
// within float rounding; a sample of the ramp differs from its neighbour by 1e-5.
constexpr float k_ht_tol = 1e-6f;

// Renders `left`/`right` in place in blocks of `block` frames from transport position `from`,
// playing at `bpm`.
void ht_play(Halftime& h, std::vector<float>& left, std::vector<float>& right, double bpm,
             std::uint64_t from = 0, std::size_t block = 64, bool playing = true) {
  dsp::BlockCtx ctx;
  ctx.bpm = bpm;
  ctx.playing = playing;
  ctx.position = from;
  for (std::size_t at = 0; at < left.size(); at += block) {
    const std::size_t len = std::min(block, left.size() - at);
    h.process(std::span(left.data() + at, len), std::span(right.data() + at, len), ctx);
    ctx.position += len;
  }
}

TEST(Halftime, SetParamsRoundsAndClamps) {
  Halftime h;
  h.set_params(
      {{"mode", 2.5}, {"pattern", 300}, {"length_beats", 16}, {"slice_beats", 0.01}, {"smooth_ms", 0}});
  EXPECT_EQ(h.mode(), 3);
  EXPECT_EQ(h.pattern(), 255u);
  EXPECT_EQ(h.length_beats(), 8);
  EXPECT_EQ(h.slice_beats(), 0.0625);
  EXPECT_EQ(h.smooth_ms(), 1.0f);
  h.set_params({{"mode", -1}, {"pattern", 127.5}, {"active", 0.4}, {"mix", 3}});
  EXPECT_EQ(h.mode(), 0);
  EXPECT_EQ(h.pattern(), 128u);
  EXPECT_FALSE(h.active());
  EXPECT_EQ(h.mix(), 1.0f);
  h.set_params({});
  EXPECT_EQ(h.mode(), 0);
  EXPECT_EQ(h.length_beats(), 4);
  EXPECT_EQ(h.slice_beats(), 0.25);
  EXPECT_TRUE(h.active());
  EXPECT_EQ(h.pattern(), 255u);
  EXPECT_EQ(h.smooth_ms(), 4.0f);
}

TEST(Halftime, PrepareSizesTheHistoryAndTheTraces) {
  Halftime h;
  EXPECT_EQ(h.history_length(), 524288u);
  EXPECT_FLOAT_EQ(h.tap()->rate(), 120.0f);
  h.prepare(44100, 512);
  EXPECT_EQ(h.history_length(), 524288u);
  EXPECT_FLOAT_EQ(h.tap()->rate(), 44100.0f / 368.0f);
  h.prepare(96000, 512);
  EXPECT_EQ(h.history_length(), 1048576u);
}

TEST(Halftime, ReadAtClampsToTheInputAndSnapsNearWholePositions) {
  Halftime h;
  h.set_params({{"mix", 0}});
  std::vector<float> l = ht_ramp(100), r = l;
  ht_play(h, l, r, 120);
  const double first = 2.0 * 524288;
  EXPECT_EQ(h.read_at(0).first, 0.0f);             // before the first input: the oldest sample
  EXPECT_EQ(h.read_at(first + 10).first, 10e-5f);  // a whole position
  EXPECT_EQ(h.read_at(first + 10 + 5e-7).first, 10e-5f);
  EXPECT_NEAR(h.read_at(first + 10.5).first, 10.5e-5f, 1e-8);  // a ht_ramp interpolates to its line
  EXPECT_EQ(h.read_at(first + 99).first, 99e-5f);              // the newest
  EXPECT_EQ(h.read_at(std::nan("")).first, 0.0f);
}

TEST(Halftime, HalftimePlaysTheWindowAtHalfSpeed) {
  Halftime h;
  const std::vector<float> in = ht_ramp(9600);
  std::vector<float> l = in, r = in;
  ht_play(h, l, r, 120);
  for (std::size_t k = 0; k < 4800; k += 97) ASSERT_NEAR(l[2 * k], in[k], k_ht_tol) << k;
  EXPECT_NEAR(l[201], (in[100] + in[101]) / 2, 1e-7);
  const auto tap = h.tap();
  EXPECT_NEAR(tap->bin(0), 9599.0 / 96000.0, 1e-6);  // phase of the last sample in the 2 s window
  EXPECT_NEAR(tap->bin(1), 0.5 * 9599 / 96000.0, 1e-6);
  EXPECT_EQ(tap->bin(2), 0.0f);
  EXPECT_EQ(tap->bin(3), 1.0f);
  EXPECT_FLOAT_EQ(tap->bin(4), 2.0f);
  EXPECT_EQ(tap->bin(5), 0.0f);
}

TEST(Halftime, StutterRepeatsTheFirstSliceAndReverseTurnsTheSliceBeforeAround) {
  // 120 bpm, slices of a quarter beat: 6,000 samples; crossfades of 4 ms (192 samples).
  const std::vector<float> in = ht_ramp(24000);
  {
    Halftime h;
    h.set_params({{"mode", 1}});
    std::vector<float> l = in, r = in;
    ht_play(h, l, r, 120);
    EXPECT_NEAR(l[3000], in[3000], k_ht_tol);
    for (std::size_t e : {6500u, 9000u, 12500u, 17999u}) EXPECT_NEAR(l[e], in[e % 6000], k_ht_tol) << e;
    // Inside the crossfade at a slice start both voices sound.
    EXPECT_GT(l[6050], in[50] + 1e-4f);
  }
  {
    Halftime h;
    h.set_params({{"mode", 2}});
    std::vector<float> l = in, r = in;
    ht_play(h, l, r, 120);
    for (std::size_t e : {7000u, 11999u, 15000u}) {
      const std::size_t k = e / 6000;
      EXPECT_NEAR(l[e], in[2 * k * 6000 - e - 1], k_ht_tol) << e;
    }
  }
}

TEST(Halftime, TapeStopFallsSilentAndTheCapIsReported) {
  Halftime h;
  h.set_params({{"mode", 3}, {"length_beats", 1}});  // 0.5 s windows at 120 bpm
  std::vector<float> l(24000, 0.5f), r = l;
  ht_play(h, l, r, 120);
  EXPECT_NEAR(l[100], 0.5f, 0.01f);
  EXPECT_LT(std::fabs(l[23990]), 0.01f);  // near the window's end the voice has stopped

  Halftime capped;
  capped.set_params({{"length_beats", 8}});
  std::vector<float> a(64, 0.1f), b = a;
  ht_play(capped, a, b, 60);
  EXPECT_EQ(capped.tap()->bin(5), 1.0f);
  EXPECT_NEAR(capped.tap()->bin(4), 0.45 * 524287 / 48000, 1e-5);
}

TEST(Halftime, PatternAndActiveChooseTheWindowsAndOffIsExactlyDry) {
  // Two-beat windows at 120 bpm are one second; pattern 2 affects only the second of eight.
  Halftime h;
  h.set_params({{"length_beats", 2}, {"pattern", 2}});
  const std::vector<float> in = ht_ramp(96000);
  std::vector<float> l = in, r = in;
  ht_play(h, l, r, 120);
  EXPECT_EQ(l[40000], in[40000]);              // window 1 of 8: dry once the wet amount reached 0
  EXPECT_NEAR(l[56000], in[52000], k_ht_tol);  // window 2: half speed from the window's start
  EXPECT_EQ(h.tap()->bin(2), 1.0f);

  Halftime off;
  off.set_params({{"active", 0}});
  std::vector<float> a = in, b = in;
  ht_play(off, a, b, 120);
  EXPECT_EQ(a[5000], in[5000]);
  EXPECT_EQ(off.tap()->bin(3), 0.0f);
}

TEST(Halftime, AJumpStartsANewWindowAtTheBlock) {
  Halftime h;
  std::vector<float> l = ht_ramp(4800), r = l;
  ht_play(h, l, r, 120);
  // Jump to beat 2 of the window (one second in): the window begins where it lay on the grid,
  // so the phase reads half the window at once.
  std::vector<float> a(64, 0.0f), b = a;
  ht_play(h, a, b, 120, 48000);
  EXPECT_NEAR(h.tap()->bin(0), (48000 + 63) / 96000.0, 1e-6);
  // The same block again without a jump carries on.
  ht_play(h, a, b, 120, 48064);
  EXPECT_NEAR(h.tap()->bin(0), (48064 + 63) / 96000.0, 1e-6);
}

TEST(Halftime, StoppedTransportRunsTheGridFromItsOwnBeat) {
  Halftime h;
  const std::vector<float> in = ht_ramp(9600);
  std::vector<float> l = in, r = in;
  ht_play(h, l, r, 120, 123456, 64, false);  // the position is ignored while stopped
  for (std::size_t k = 0; k < 4800; k += 101) ASSERT_NEAR(l[2 * k], in[k], k_ht_tol) << k;
  // Tempo 0 while stopped: the beat stands and the window never ends.
  std::vector<float> a(48000, 0.25f), b = a;
  ht_play(h, a, b, 0, 0, 64, false);
  EXPECT_NEAR(h.tap()->bin(0), 0.1, 1e-6);
}

}  // namespace
