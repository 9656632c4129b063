// The bass enhancer, the tube EQ and the colour factory on rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/color/factory.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// Settled gain (dB) of a sine through a fresh device.
double gain_db(const char* type, const dsp::ParamMap& params, double freq, double amp = 0.1) {
  auto device = test::make_device(type, params);
  std::vector<float> l = test::sine(freq, 48000, 48000, amp), r = l;
  test::run(*device, l, r);
  return test::db(test::rms(test::tail(l, 24000)) / (amp / std::sqrt(2.0)));
}

TEST(ColourFactory, BuildsItsMembersByExactName) {
  EXPECT_NE(dsp::color::create("bassenh"), nullptr);
  EXPECT_NE(dsp::color::create("tubeeq"), nullptr);
  EXPECT_EQ(dsp::color::create("saturator"), nullptr);
  EXPECT_EQ(dsp::color::create("BassEnh"), nullptr);
  EXPECT_EQ(dsp::color::create("tube"), nullptr);
  EXPECT_EQ(dsp::create("bassenh")->latency(), 0u);
  EXPECT_EQ(dsp::create("tubeeq")->latency(), 0u);
}

TEST(BassEnhancer, FlatSplitAndLevelIndependentHarmonics) {
  for (double freq : {40.0, 100.0, 1000.0})
    EXPECT_NEAR(gain_db("bassenh", {{"harmonics", 0}}, freq), 0.0, 0.1) << freq;
  // Harmonics follow the level: ten times the input, ten times the harmonics.
  const auto harmonics_peak = [](double amp) {
    auto b = test::make_device("bassenh", {{"harmonics", 1}});
    std::vector<float> l = test::sine(50, 48000, 24000, amp), r = l;
    test::run(*b, l, r);
    return b->tap()->bin(1);
  };
  EXPECT_NEAR(harmonics_peak(0.5) / harmonics_peak(0.05), 10.0, 1.0);
  // With the low band turned down the harmonics carry the note: far louder than without them.
  EXPECT_GT(gain_db("bassenh", {{"harmonics", 1}, {"bass_db", -24}}, 50, 0.5),
            gain_db("bassenh", {{"harmonics", 0}, {"bass_db", -24}}, 50, 0.5) + 10.0);
  // A missing harmonics key is 0.5.
  EXPECT_EQ(gain_db("bassenh", {}, 50), gain_db("bassenh", {{"harmonics", 0.5}}, 50));
  // Silence makes no harmonics.
  auto quiet = test::make_device("bassenh", {{"harmonics", 1}});
  std::vector<float> l(48000, 0.0f), r = l;
  test::run(*quiet, l, r);
  EXPECT_LE(quiet->tap()->bin(0), 1e-5f);
  EXPECT_LT(test::peak(l), 1e-12);
}

TEST(TubeEq, CurveTubeStageAndEmptyBlocks) {
  const dsp::ParamMap flat = {{"low_boost_db", 0}, {"low_atten_db", 0}, {"high_boost_db", 0}, {"drive", 0}};
  EXPECT_NEAR(gain_db("tubeeq", flat, 1000), 0.0, 0.05);
  dsp::ParamMap low = flat;
  low["low_boost_db"] = 12;
  EXPECT_GT(gain_db("tubeeq", low, 30), 9.0);
  EXPECT_NEAR(gain_db("tubeeq", low, 3000), 0.0, 0.3);
  dsp::ParamMap air = flat;
  air["high_boost_db"] = 10;
  air["high_freq"] = 3;  // 8 kHz
  EXPECT_NEAR(gain_db("tubeeq", air, 8000), 10.0, 0.5);
  // drive 0 adds nothing; a loud input adds at most 0.66375 x drive.
  auto linear = test::make_device("tubeeq", flat);
  std::vector<float> l = test::sine(500, 48000, 4800, 0.8), r = l;
  test::run(*linear, l, r);
  EXPECT_EQ(linear->tap()->bin(0), 0.0f);
  auto hot = test::make_device("tubeeq", {{"drive", 1}});
  std::vector<float> big = test::sine(500, 48000, 4800, 10.0), big_r = big;
  test::run(*hot, big, big_r);
  EXPECT_LE(hot->tap()->bin(0), 0.66375f + 1e-5f);
  EXPECT_GT(test::peak(big), 9.0);
  std::vector<float> none;
  hot->process(none, none, {});
  EXPECT_EQ(hot->tap()->bin(0), 0.0f);
  EXPECT_EQ(hot->tap()->bin(1), 0.0f);
}

}  // namespace
