// The FET compressor on rendered audio.
#include "engine/dsp/classic/fet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// The settled gain reduction (dB) for a steady detector level of `level` (linear) at 0 dB input.
float settled_reduction(dsp::ParamMap params, float level) {
  params.try_emplace("input_db", 0.0);
  auto fet = test::make_device("fet", params);
  std::vector<float> l(48000, level), r = l;
  test::run(*fet, l, r);
  return fet->tap()->bin(0);
}

TEST(Fet, StaticCurveRatiosAndKnee) {
  // 0 dBFS at the detector is 10 dB over the fixed threshold.
  const struct {
    double ratio;
    float reduction;
  } cases[] = {{4, 7.5f}, {5.6, 7.5f}, {5.7, 8.75f}, {6, 8.75f}, {10, 9.1667f}, {14, 9.1667f}, {15.5, 9.5f}};
  for (const auto& c : cases)
    EXPECT_NEAR(settled_reduction({{"ratio", c.ratio}}, 1.0f), c.reduction, 0.02f) << c.ratio;
  // All ratios at once asks for more than 4:1 alone: 0.75 x 13 + 0.37 x 7.
  EXPECT_NEAR(settled_reduction({{"all", 1}}, 1.0f), 12.34f, 0.02f);
  EXPECT_NEAR(dsp::classic::Fet::curve(10, 0.75f, 6, 1), 12.34f, 1e-4f);
  // The knee starts 3 dB under the threshold: -13 dBFS is untouched, -12 dBFS just caught.
  EXPECT_EQ(settled_reduction({}, std::pow(10.0f, -13.0f / 20.0f) * 0.999f), 0.0f);
  EXPECT_NEAR(settled_reduction({}, std::pow(10.0f, -12.0f / 20.0f)), 0.0625f, 0.005f);
}

TEST(Fet, TimingClampsMixAndSilence) {
  // attack_us 5 acts as 20 and release_ms 2000 as 1100.
  const auto render = [](const dsp::ParamMap& params) {
    auto fet = test::make_device("fet", params);
    std::vector<float> l = test::sine(100, 48000, 9600, 0.9), r = l;
    test::run(*fet, l, r);
    return l;
  };
  EXPECT_EQ(render({{"attack_us", 5}}), render({{"attack_us", 20}}));
  EXPECT_EQ(render({{"release_ms", 2000}}), render({{"release_ms", 1100}}));
  // A faster attack catches more of a transient's front: a step's first 2 ms come out lower.
  const auto step_peak = [](double attack_us) {
    auto fet = test::make_device("fet", {{"attack_us", attack_us}, {"input_db", 20}});
    std::vector<float> l(96, 0.0f), r;
    std::fill(l.begin() + 10, l.end(), 0.9f);
    r = l;
    test::run(*fet, l, r);
    return test::peak(std::span(l).subspan(10, 86));
  };
  EXPECT_LT(step_peak(20), step_peak(800));

  auto dry = test::make_device("fet", {{"mix", 0}, {"input_db", 30}});
  std::vector<float> l = test::sine(200, 48000, 4800, 0.5), r = l;
  const std::vector<float> in = l;
  test::run(*dry, l, r);
  EXPECT_EQ(l, in);

  auto quiet = test::make_device("fet", {});
  std::vector<float> zero(1024, 0.0f), zr = zero;
  test::run(*quiet, zero, zr);
  EXPECT_EQ(quiet->tap()->bin(0), 0.0f);
  EXPECT_EQ(quiet->tap()->bin(1), 0.0f);
  EXPECT_EQ(test::peak(zero), 0.0);
}

TEST(Fet, FirstParametersAfterPrepareJumpLaterOnesGlide) {
  auto fet = test::make_device("fet", {});
  fet->set_params({{"all", 1}});
  std::vector<float> l(1, 0.0f), r(1, 0.0f);
  fet->process(l, r, {});
  EXPECT_LT(fet->tap()->bin(2), 0.01f);  // gliding over 20 ms
  fet->prepare(48000, 1024);
  fet->set_params({{"all", 1}});
  fet->process(l, r, {});
  EXPECT_EQ(fet->tap()->bin(2), 1.0f);
}

}  // namespace
