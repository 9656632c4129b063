// The opto and bus compressors on rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// Runs `seconds` of a steady level (both channels) through the device.
void hold(dsp::Processor& device, float level, double seconds, const dsp::BlockCtx& ctx = {}) {
  std::vector<float> l(static_cast<std::size_t>(seconds * 48000), level), r = l;
  test::run(device, l, r, 64, ctx);
}

TEST(Opto, CurveLimitAndNeutralSettings) {
  {  // 0 dBFS against the -14.8 dB threshold: about 3:1, or about 12:1 with limit.
    auto opto = test::make_device("opto", {});
    hold(*opto, 1.0f, 3.0);
    EXPECT_NEAR(opto->tap()->bin(0), 0.667f * 14.8f, 0.05f);
    auto limit = test::make_device("opto", {{"limit", 1}});
    hold(*limit, 1.0f, 3.0);
    EXPECT_NEAR(limit->tap()->bin(0), 0.917f * 14.8f, 0.05f);
  }
  {  // peak_reduction 0 never drives the cell with a normal signal.
    auto opto = test::make_device("opto", {{"peak_reduction", 0}});
    hold(*opto, 1.0f, 1.0);
    EXPECT_EQ(opto->tap()->bin(0), 0.0f);
  }
  {  // mix 0 is the input.
    auto opto = test::make_device("opto", {{"mix", 0}, {"gain_db", 30}});
    std::vector<float> l = test::sine(200, 48000, 4800, 0.5), r = l;
    const std::vector<float> in = l;
    test::run(*opto, l, r);
    EXPECT_EQ(l, in);
  }
  {  // warmth 0 stays practically linear at small levels: a quiet sine keeps its level.
    auto opto = test::make_device("opto", {{"warmth", 0}, {"peak_reduction", 0}});
    std::vector<float> l = test::sine(1000, 48000, 9600, 0.01), r = l;
    test::run(*opto, l, r);
    EXPECT_NEAR(test::db(test::rms(test::tail(l, 4800)) / (0.01 / std::sqrt(2.0))), 0.0, 0.1);
  }
}

TEST(Opto, TailLengthensWithWork) {
  // A short burst leaves the memory near 0: a tail of about 1 s. Ten seconds of heavy work
  // (over 12 dB requested) charge it towards 1: a tail of about 5 s.
  auto brief = test::make_device("opto", {{"peak_reduction", 0.6}});
  hold(*brief, 1.0f, 0.05);
  hold(*brief, 0.0f, 0.01);
  EXPECT_LT(brief->tap()->bin(1), 0.05f);
  EXPECT_LT(brief->tap()->bin(2), 1.2f);
  auto long_work = test::make_device("opto", {{"peak_reduction", 0.6}});
  hold(*long_work, 1.0f, 10.0);
  EXPECT_GT(long_work->tap()->bin(1), 0.9f);
  EXPECT_GT(long_work->tap()->bin(2), 4.6f);
  // After the long passage the slow half of the reduction is still there a second later.
  hold(*long_work, 0.0f, 1.0);
  EXPECT_GT(long_work->tap()->bin(3), 2.0f);
}

TEST(BusComp, SteppedRatiosKneeAndDetectorFilter) {
  // 0 dBFS is 10 dB over the default threshold.
  const struct {
    double ratio;
    float reduction;
  } cases[] = {{2.8, 5.0f}, {2.9, 7.5f}, {3, 7.5f}, {6.3, 7.5f}, {6.4, 9.0f}};
  for (const auto& c : cases) {
    auto bus = test::make_device("buscomp", {{"ratio", c.ratio}});
    hold(*bus, 1.0f, 1.0);
    EXPECT_NEAR(bus->tap()->bin(0), c.reduction, 0.01f) << c.ratio;
  }
  // A steady offset is all low end: with the detector high-pass in (21 Hz) it hears only
  // the step at its start, whose trace has all but gone a second later.
  auto filtered = test::make_device("buscomp", {{"sc_hpf_hz", 21}});
  hold(*filtered, 1.0f, 1.0);
  EXPECT_LT(filtered->tap()->bin(0), 0.1f);
  // Knee: 1.5 dB under the threshold nothing happens.
  auto knee = test::make_device("buscomp", {});
  hold(*knee, std::pow(10.0f, -11.6f / 20.0f), 1.0);
  EXPECT_EQ(knee->tap()->bin(0), 0.0f);
}

TEST(BusComp, ReleaseModesAndKey) {
  // Manual release: after a burst, 0.1 s lets go far sooner than 1.2 s.
  const auto left_after = [](const dsp::ParamMap& params, double burst_s) {
    auto bus = test::make_device("buscomp", params);
    hold(*bus, 1.0f, burst_s);
    hold(*bus, 0.0f, 0.3);
    return bus->tap()->bin(0);
  };
  EXPECT_LT(left_after({{"auto_release", 0}, {"release_s", 0.1}}, 0.5), 1.0f);
  EXPECT_GT(left_after({{"auto_release", 0}, {"release_s", 1.2}}, 0.5), 3.0f);
  // Automatic: a single hit goes quickly, sustained compression holds the release back.
  EXPECT_LT(left_after({}, 0.02), 0.5f);
  EXPECT_GT(left_after({}, 3.0), 3.0f);

  // A key compresses the quiet signal; a key shorter than the block is ignored.
  const std::vector<float> loud(64, 1.0f);
  dsp::BlockCtx keyed;
  keyed.sidechain = dsp::Sidechain{loud, loud};
  auto bus = test::make_device("buscomp", {});
  hold(*bus, 0.01f, 0.5, keyed);
  EXPECT_NEAR(bus->tap()->bin(0), 7.5f, 0.01f);
  EXPECT_EQ(bus->tap()->bin(1), 1.0f);
  dsp::BlockCtx short_key;
  const std::span<const float> part = std::span(loud).first(8);
  short_key.sidechain = dsp::Sidechain{part, part};
  auto unkeyed = test::make_device("buscomp", {});
  hold(*unkeyed, 0.01f, 0.5, short_key);
  EXPECT_EQ(unkeyed->tap()->bin(0), 0.0f);
  EXPECT_EQ(unkeyed->tap()->bin(1), 0.0f);
}

}  // namespace
