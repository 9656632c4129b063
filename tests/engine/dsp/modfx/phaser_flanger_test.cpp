// The phaser and the flanger on rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// The steady level of a sine through the device, in dB relative to the input.
double sine_gain_db(const char* type, const dsp::ParamMap& params, double freq) {
  auto device = test::make_device(type, params);
  std::vector<float> l = test::sine(freq, 48000, 48000), r = l;
  test::run(*device, l, r);
  return test::db(test::rms(test::tail(l, 24000)) / std::sqrt(0.5));
}

TEST(Phaser, NotchesSitAtTheCentreWhenDepthIsZero) {
  // Six all-pass stages turn the centre frequency by 540 degrees: half dry and half wet cancel.
  const dsp::ParamMap still = {{"depth", 0}, {"feedback", 0}, {"mix", 0.5}, {"center_hz", 1000}};
  EXPECT_LT(sine_gain_db("phaser", still, 1000), -40.0);
  EXPECT_GT(sine_gain_db("phaser", still, 40), -1.0);
  // Twelve stages turn it a whole number of cycles: no notch there. Stages 1 is taken as 2
  // (180 degrees: a notch) and 13 as 12.
  dsp::ParamMap twelve = still;
  twelve["stages"] = 13;
  EXPECT_NEAR(sine_gain_db("phaser", twelve, 1000), 0.0, 0.5);
  dsp::ParamMap two = still;
  two["stages"] = 1;
  EXPECT_LT(sine_gain_db("phaser", two, 1000), -40.0);
  // mix 0 is the input.
  auto dry = test::make_device("phaser", {{"mix", 0}});
  std::vector<float> l = test::sine(440, 48000, 4800), r = l;
  const std::vector<float> in = l;
  test::run(*dry, l, r);
  EXPECT_EQ(l, in);
}

TEST(Phaser, SpreadAndSyncedSweep) {
  {  // spread 0 sweeps both sides together; the default 90 degrees parts them.
    auto mono = test::make_device("phaser", {{"spread", 0}, {"rate_hz", 3}});
    auto wide = test::make_device("phaser", {{"rate_hz", 3}});
    std::vector<float> l = test::sine(700, 48000, 24000), r = l, l2 = l, r2 = l;
    test::run(*mono, l, r);
    test::run(*wide, l2, r2);
    EXPECT_EQ(l, r);
    EXPECT_NE(l2, r2);
  }
  {  // Locked to quarter notes at 120 bpm, every beat starts at the lowest sweep frequency.
    auto p = test::make_device("phaser", {{"sync", 1}, {"depth", 1}, {"center_hz", 800}});
    dsp::BlockCtx ctx;
    ctx.bpm = 120;
    ctx.playing = true;
    for (const std::int64_t beat : {0, 1, 7}) {
      ctx.position = beat * 24000;
      std::vector<float> l(1, 0.0f), r(1, 0.0f);
      p->process(l, r, ctx);
      EXPECT_NEAR(p->tap()->bin(2), 800.0f * std::exp2(-2.5f), 0.5f) << beat;
      EXPECT_NEAR(p->tap()->bin(1), 2.0f, 1e-4f);
    }
    ctx.position = 12000;  // half a beat: the top of the sweep
    std::vector<float> l(1, 0.0f), r(1, 0.0f);
    p->process(l, r, ctx);
    EXPECT_NEAR(p->tap()->bin(2), 800.0f * std::exp2(2.5f), 1.0f);
  }
}

TEST(Phaser, StageChangesFadeInsteadOfClicking) {
  // A steady sine through a still phaser; changing 6 to 8 stages mid-way moves the output
  // gradually (10 ms), where an abrupt switch would jump between neighbouring samples.
  auto p = test::make_device("phaser", {{"depth", 0}, {"feedback", 0}, {"mix", 1}, {"center_hz", 500}});
  std::vector<float> l = test::sine(200, 48000, 9600), r = l;
  std::vector<float> a(l.begin(), l.begin() + 4800), ar = a;
  test::run(*p, a, ar);
  p->set_params({{"depth", 0}, {"feedback", 0}, {"mix", 1}, {"center_hz", 500}, {"stages", 8}});
  std::vector<float> b(l.begin() + 4800, l.end()), br = b;
  test::run(*p, b, br);
  float biggest_step = std::fabs(b[0] - a.back());
  for (std::size_t i = 1; i < b.size(); ++i)
    biggest_step = std::max(biggest_step, std::fabs(b[i] - b[i - 1]));
  // A 200 Hz full-scale sine moves at most 2 pi 200 / 48000 = 0.026 a sample.
  EXPECT_LT(biggest_step, 0.03f);
}

TEST(Flanger, DelaysLatencyAndThroughZeroCancellation) {
  {  // Normal mode, depth 0, all wet: the input comes out delay_ms (2.5 ms = 120 samples) late.
    auto f = test::make_device("flanger", {{"depth", 0}, {"feedback", 0}, {"mix", 1}});
    EXPECT_EQ(f->latency(), 0u);
    std::vector<float> l(1024, 0.0f), r = l;
    l[0] = r[0] = 1.0f;
    test::run(*f, l, r, 17);
    EXPECT_NEAR(l[120], 1.0f, 1e-4f);
    EXPECT_NEAR(test::peak(std::span(l).first(120)), 0.0, 1e-6);
  }
  {  // Through zero: 480 samples of latency; mix 0 gives the input 10 ms later.
    auto f = test::make_device("flanger", {{"through_zero", 1}, {"mix", 0}, {"feedback", 0}});
    EXPECT_EQ(f->latency(), 480u);
    std::vector<float> l(1024, 0.0f), r = l;
    l[3] = r[3] = 1.0f;
    test::run(*f, l, r);
    EXPECT_NEAR(l[483], 1.0f, 1e-4f);
    EXPECT_NEAR(r[483], 1.0f, 1e-4f);
  }
  {  // ... and with depth 0 the inverted wet meets the delayed dry exactly: silence.
    auto f = test::make_device("flanger", {{"through_zero", 1}, {"depth", 0}, {"feedback", 0}, {"mix", 0.5}});
    std::vector<float> l = test::sine(440, 48000, 9600), r = l;
    test::run(*f, l, r);
    EXPECT_LT(test::peak(l), 1e-5);
  }
  {  // A delay that is not a number reads inside the line instead of anywhere in memory.
    auto f = test::make_device("flanger", {{"delay_ms", std::nan("")}, {"mix", 1}});
    std::vector<float> l = test::sine(300, 48000, 4800), r = l;
    test::run(*f, l, r);
    EXPECT_EQ(f->latency(), 0u);
  }
  {  // The switch moves the latency at once, the sound glides.
    auto f = test::make_device("flanger", {});
    f->set_params({{"through_zero", 1}});
    EXPECT_EQ(f->latency(), 480u);
    f->set_params({});
    EXPECT_EQ(f->latency(), 0u);
  }
}

TEST(Flanger, FeedbackSignAndSpread) {
  // Depth 0 holds the wet comb still: positive feedback resonates at multiples of
  // 1 / 2.5 ms = 400 Hz, negative feedback half way between (the hollow sound).
  const auto gain = [](double feedback, double freq) {
    return sine_gain_db("flanger", {{"depth", 0}, {"feedback", feedback}, {"mix", 1}}, freq);
  };
  EXPECT_GT(gain(0.5, 400), gain(0.5, 200) + 6.0);
  EXPECT_GT(gain(-0.5, 200), gain(-0.5, 400) + 6.0);
  auto mono = test::make_device("flanger", {});
  auto wide = test::make_device("flanger", {{"spread", 180}});
  std::vector<float> l = test::sine(300, 48000, 24000), r = l, l2 = l, r2 = l;
  test::run(*mono, l, r);
  test::run(*wide, l2, r2);
  EXPECT_EQ(l, r);
  EXPECT_NE(l2, r2);
}

}  // namespace
