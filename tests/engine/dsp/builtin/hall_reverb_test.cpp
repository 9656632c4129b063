/*
 * Drives the reverb with sines, a single impulse and silence, and checks the result in samples:
 * line lengths, predelay, dry and mono output, and the decay of the tail. A small fixture prepares
 * each reverb before its parameters are set, at 48 kHz unless a test names another rate.
 */
#include "engine/dsp/builtin/hall_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"
#include "tests/support/device_signals.h"

namespace {

struct Hall {
  explicit Hall(const dsp::ParamMap& params, float rate = 48000) {
    reverb.prepare(rate, 1024);
    reverb.set_params(params);
  }
  dsp::builtin::Reverb reverb;
};

TEST(HallReverb, LineLengthsFollowTheRate) {
  Hall at44({}, 44100);
  EXPECT_EQ(at44.reverb.comb_length(0, 0), 1116u);
  EXPECT_EQ(at44.reverb.comb_length(1, 0), 1139u);
  EXPECT_EQ(at44.reverb.comb_length(0, 7), 1617u);
  Hall at96({}, 96000);
  // The 44.1 kHz length scaled and cut to whole samples: 1116 x 96000 / 44100 = 2429.4, so 2429.
  EXPECT_EQ(at96.reverb.comb_length(0, 0), 2429u);
}

TEST(HallReverb, MixZeroIsDryAndWidthZeroIsMonoWet) {
  Hall dry({{"mix", 0}});
  std::vector<float> l = test::sine(440, 48000, 4800), r = test::sine(660, 48000, 4800);
  const std::vector<float> l0 = l, r0 = r;
  test::run(dry.reverb, l, r);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);

  Hall mono({{"mix", 1}, {"width", 0}});
  // The dry run left l and r as two different tones, so equal outputs here can't come from equal
  // inputs.
  test::run(mono.reverb, l, r);
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_FLOAT_EQ(l[i], r[i]) << i;
}

TEST(HallReverb, PredelayHoldsTheTailBackAndTheTailEnds) {
  // The first wet sample leaves the predelay after `predelay` samples and the shortest comb.
  Hall hall({{"mix", 1}, {"predelay_ms", 10}, {"low_cut", 10}, {"size", 0.5}});
  EXPECT_EQ(hall.reverb.predelay_samples(), 480u);
  std::vector<float> l(48000 * 8, 0.0f), r(l.size(), 0.0f);
  l[0] = r[0] = 1.0f;
  // Opened after the buffers exist, so only allocations during the run are counted.
  test::AllocScope scope;
  test::run(hall.reverb, l, r);
  EXPECT_EQ(scope.count(), 0u);
  std::size_t first = 0;
  while (first < l.size() && l[first] == 0.0f) ++first;
  // 10 ms at 48 kHz is 480 samples; the shortest comb is 1116 x 48000 / 44100, cut to 1214.
  EXPECT_GE(first, 480u + 1214u);
  EXPECT_GT(test::peak(std::span<const float>(l).subspan(first, 24000)), 1e-3);
  // Eight seconds on, the tail is gone and nothing subnormal is left.
  const auto end = test::tail(l, l.size() - 4800);
  EXPECT_LT(test::peak(end), 1e-6);
  for (float v : end) ASSERT_TRUE(v == 0.0f || std::fabs(v) >= 1e-30f);

  Hall longest({{"predelay_ms", 1000}});
  EXPECT_EQ(longest.reverb.predelay_samples(), 11999u);
  Hall none({{"predelay_ms", 0}});
  EXPECT_EQ(none.reverb.predelay_samples(), 1u);
}

TEST(HallReverb, ResetClearsTheTail) {
  Hall hall({{"mix", 1}});
  std::vector<float> l = test::sine(300, 48000, 9600), r = l;
  test::run(hall.reverb, l, r);
  hall.reverb.reset();
  // Silent input: anything heard now would be left over from before the reset.
  std::vector<float> zl(4800, 0.0f), zr(4800, 0.0f);
  test::run(hall.reverb, zl, zr);
  EXPECT_EQ(test::peak(zl), 0.0);
}

}  // namespace
