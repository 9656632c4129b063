/*
 * Checks a stereo device that applies gain, polarity, a mono sum and a whole-sample delay to its
 * buffers in place. The tests call prepare before set_params, because the delay in samples is
 * worked out from the rate known at that moment. Signals then go through process in blocks, and
 * delay history lives in the device between calls, so several tests feed one device twice. Exact
 * float comparison is used where samples should only be moved, negated or passed on, and a
 * tolerant one where gain is multiplied in.
 */
#include "engine/dsp/utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/alloc_counter.h"

namespace {

using dsp::utility::Utility;

struct Stereo {
  std::vector<float> left;
  std::vector<float> right;
};

// Runs `input` through the device in blocks of `block` frames.
Stereo run(Utility& device, Stereo input, std::size_t block = 64) {
  const dsp::BlockCtx ctx;
  for (std::size_t start = 0; start < input.left.size(); start += block) {
    // The last block may be short: 300 samples in blocks of 17 give 17 full blocks and one of 11.
    const std::size_t n = std::min(block, input.left.size() - start);
    // process overwrites the spans. The signal was taken by value, so the caller's copy stays
    // intact for comparison.
    device.process(std::span(input.left.data() + start, n), std::span(input.right.data() + start, n), ctx);
  }
  return input;
}

// No sample is zero and no two in a channel are equal, so a shift by one sample shows up. The
// channels differ in sign and size, which also exposes a swap.
Stereo ramp(std::size_t n) {
  Stereo s{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    s.left[i] = 0.001f * static_cast<float>(i + 1);
    s.right[i] = -0.002f * static_cast<float>(i + 1);
  }
  return s;
}

void setup(Utility& device, float rate, const dsp::ParamMap& params) {
  device.prepare(rate, 1024);
  device.set_params(params);
}

TEST(Utility, DefaultsPassTheInputUnchanged) {
  Utility device;
  setup(device, 48000, {});
  const Stereo input = ramp(300);
  const Stereo output = run(device, input, 17);
  EXPECT_EQ(output.left, input.left);
  EXPECT_EQ(output.right, input.right);
}

TEST(Utility, AutomationGoesThroughTheWholeSet) {
  // No row is taken one at a time: automation falls back to set_params, and the settings
  // stay as the last set left them.
  Utility device;
  setup(device, 48000, {});
  // False means the row was not applied, so the output below must still equal the input.
  for (std::uint32_t row = 0; row < 5; ++row) EXPECT_FALSE(device.set_param_real(row, 1)) << row;
  const Stereo input = ramp(300);
  const Stereo output = run(device, input);
  EXPECT_EQ(output.left, input.left);
  EXPECT_EQ(output.right, input.right);
  EXPECT_EQ(device.delay_samples(), 0u);
}

TEST(Utility, TrimIsLimitedToItsRange) {
  struct Case {
    double gain_db;
    float factor;
  };
  // The factor is 10^(dB/20): 6 dB gives 10^0.3, about 1.995. Requests of 30 and -30 dB stop at 24
  // and -24, hence the exponents 1.2 and -1.2.
  for (const Case c :
       {Case{6, std::pow(10.0f, 0.3f)}, Case{30, std::pow(10.0f, 1.2f)}, Case{-30, std::pow(10.0f, -1.2f)}}) {
    SCOPED_TRACE(c.gain_db);
    Utility device;
    setup(device, 48000, {{"gain_db", c.gain_db}});
    const Stereo input = ramp(10);
    const Stereo output = run(device, input);
    for (std::size_t i = 0; i < input.left.size(); ++i) {
      EXPECT_FLOAT_EQ(output.left[i], input.left[i] * c.factor);
      EXPECT_FLOAT_EQ(output.right[i], input.right[i] * c.factor);
    }
  }
}

TEST(Utility, DelayInSamplesFollowsTheRateAtSetParams) {
  struct Case {
    float rate;
    double delay_ms;
    std::uint32_t samples;
  };
  // Rounding is to the nearest sample: 0.01 ms at 44100 Hz is 0.441 and gives 0, while 0.0114 ms
  // is 0.503 and gives 1. Time is limited to 0 to 20 ms, so 25 ms at 48000 Hz yields 960.
  for (const Case c : {Case{48000, 1, 48}, Case{44100, 0.01, 0}, Case{192000, 20, 3840}, Case{48000, 25, 960},
                       Case{48000, -3, 0}, Case{44100, 0.0114, 1}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.delay_ms << " ms");
    Utility device;
    setup(device, c.rate, {{"delay_ms", c.delay_ms}});
    EXPECT_EQ(device.delay_samples(), c.samples);
  }
}

TEST(Utility, DelayedImpulseCrossesBlocks) {
  Utility device;
  setup(device, 48000, {{"delay_ms", 1}});
  Stereo input{std::vector<float>(200), std::vector<float>(200)};
  input.left[0] = 1.0f;
  input.right[3] = 0.5f;
  const Stereo output = run(device, input, 17);
  for (std::size_t i = 0; i < 200; ++i) {
    // With blocks of 17, sample 48 falls in the third block and 51 opens the fourth, so both
    // impulses must survive in the history between calls.
    EXPECT_EQ(output.left[i], i == 48 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(output.right[i], i == 51 ? 0.5f : 0.0f) << i;
  }
}

// Output is the input moved later by the delay, whatever the block size, also when a block
// is longer than the room left behind the delay and when the history wraps many times.
TEST(Utility, DelayShiftsLongRunsExactly) {
  struct Case {
    float rate;
    double delay_ms;
    std::size_t block;
  };
  // The 4097-frame case exceeds the 1024 frames given to prepare, so process has to cope with
  // blocks larger than announced.
  for (const Case c : {Case{48000, 0, 1024}, Case{48000, 1, 1024}, Case{48000, 20, 512},
                       Case{192000, 20, 1024}, Case{192000, 20, 4097}, Case{96000, 7, 333}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.delay_ms << " ms, blocks of " << c.block);
    Utility device;
    setup(device, c.rate, {{"delay_ms", c.delay_ms}});
    const std::size_t d = device.delay_samples();
    const Stereo input = ramp(20000);
    const Stereo output = run(device, input, c.block);
    for (std::size_t i = 0; i < input.left.size(); ++i) {
      ASSERT_EQ(output.left[i], i < d ? 0.0f : input.left[i - d]) << i;
      ASSERT_EQ(output.right[i], i < d ? 0.0f : input.right[i - d]) << i;
    }
  }
}

// The history is kept while there is no delay, so a delay switched on later plays what came
// before it at once.
TEST(Utility, DelaySwitchedOnReadsEarlierInput) {
  Utility device;
  setup(device, 48000, {});
  const Stereo input = ramp(200);
  Stereo first{std::vector<float>(input.left.begin(), input.left.begin() + 100),
               std::vector<float>(input.right.begin(), input.right.begin() + 100)};
  // The returned signal is dropped; this call only fills the history.
  run(device, first, 64);
  device.set_params({{"delay_ms", 1}});
  Stereo second{std::vector<float>(input.left.begin() + 100, input.left.end()),
                std::vector<float>(input.right.begin() + 100, input.right.end())};
  const Stereo output = run(device, second, 64);
  // The first 48 outputs come from the earlier run: i = 0 expects input sample 52.
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(output.left[i], input.left[100 + i - 48]) << i;
}

TEST(Utility, NewRateKeepsTheDelayUntilTheNextParameters) {
  Utility device;
  setup(device, 48000, {{"delay_ms", 1}});
  device.prepare(96000, 1024);
  // The count stays at 48, which lasts only 0.5 ms at the new rate.
  EXPECT_EQ(device.delay_samples(), 48u);
  device.set_params({{"delay_ms", 1}});
  EXPECT_EQ(device.delay_samples(), 96u);
}

TEST(Utility, PolarityByRoundedValue) {
  struct Case {
    double polarity;
    float left;
    float right;
  };
  // Halves round away from zero: 0.5 becomes 1 and 2.5 becomes 3. Values outside 0 to 3 invert
  // nothing; clamping 7 to 3 would flip the right channel.
  const Case cases[] = {
      {0, 1, 1}, {1, -1, -1}, {2, -1, 1},   {3, 1, -1},         {2.4, -1, 1}, {0.5, -1, -1},
      {7, 1, 1}, {-1, 1, 1},  {2.5, 1, -1}, {1.49999999, -1, 1}};  // narrowed to 1.5f first, which rounds to
                                                                   // 2
  for (const Case c : cases) {
    SCOPED_TRACE(c.polarity);
    Utility device;
    setup(device, 48000, {{"polarity", c.polarity}});
    const Stereo input = ramp(4);
    const Stereo output = run(device, input);
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(output.left[i], c.left * input.left[i]);
      EXPECT_EQ(output.right[i], c.right * input.right[i]);
    }
  }
}

TEST(Utility, MonoSumAboveHalf) {
  Stereo input{std::vector<float>(8, 0.0f), std::vector<float>(8, 0.0f)};
  input.left[2] = 0.8f;
  {
    Utility device;
    // Exactly 0.5 still counts as stereo.
    setup(device, 48000, {{"mono", 0.5}});
    const Stereo output = run(device, input);
    EXPECT_EQ(output.left, input.left);
    EXPECT_EQ(output.right, input.right);
  }
  {
    Utility device;
    setup(device, 48000, {{"mono", 0.6}, {"gain_db", 6}, {"polarity", 3}});
    input.right[2] = 0.2f;
    const Stereo output = run(device, input);
    const float g = std::pow(10.0f, 0.3f);
    // Gain and polarity come before the sum: 1.995 * (0.8 - 0.2) / 2 is about 0.599. Inverting
    // after it would leave the channels with opposite signs.
    EXPECT_FLOAT_EQ(output.left[2], (g * 0.8f + g * -0.2f) * 0.5f);
    EXPECT_EQ(output.left, output.right);
  }
}

TEST(Utility, ResetSilencesTheDelayedTail) {
  Utility device;
  setup(device, 48000, {{"delay_ms", 1}});
  // Twenty samples are fewer than the 48 of delay, so all are still waiting in the history.
  // Without the reset they would emerge at outputs 28 to 47.
  Stereo input{std::vector<float>(20, 1.0f), std::vector<float>(20, 1.0f)};
  run(device, input);
  device.reset();
  Stereo after{std::vector<float>(100, 0.25f), std::vector<float>(100, 0.25f)};
  const Stereo output = run(device, after);
  for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(output.left[i], i < 48 ? 0.0f : 0.25f) << i;
}

TEST(Utility, RealtimeOperationsAllocateNothing) {
  Utility device;
  setup(device, 48000, {{"gain_db", 3}, {"delay_ms", 2}, {"polarity", 1}, {"mono", 1}});
  Stereo input = ramp(1024);
  const dsp::ParamMap params = {{"gain_db", -3}, {"delay_ms", 5}, {"polarity", 2}, {"mono", 0}};
  // Counting starts here because building the buffers and the map allocates.
  test::AllocScope scope;
  for (int i = 0; i < 50; ++i) {
    device.process(input.left, input.right, dsp::BlockCtx{});
    device.set_params(params);
  }
  device.reset();
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
