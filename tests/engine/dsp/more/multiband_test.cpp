// The multiband compressor on rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

double band_gain_db(dsp::Processor& device, double freq, double amp, const dsp::BlockCtx& ctx = {}) {
  std::vector<float> l = test::sine(freq, 48000, 24000, amp), r = l;
  test::run(device, l, r, 64, ctx);
  return test::db(test::rms(test::tail(l, 12000)) / (amp / std::sqrt(2.0)));
}

TEST(Multiband, CrossoversSumFlatAndBandsCompressAlone) {
  const dsp::ParamMap neutral = {{"low_ratio", 1}, {"mid_ratio", 0.5}, {"high_ratio", 1}};
  for (double freq : {50.0, 150.0, 1000.0, 3000.0, 12000.0}) {
    auto mb = test::make_device("multiband", neutral);
    EXPECT_NEAR(band_gain_db(*mb, freq, 0.5), 0.0, 0.1) << freq;  // a ratio of 0.5 acts as 1
  }
  {  // A loud low tone is compressed by the low band only: 20 dB over at 4:1 loses 15 dB.
    auto mb = test::make_device("multiband", {{"low_threshold_db", -29}, {"low_ratio", 4}, {"attack_ms", 1}});
    EXPECT_NEAR(band_gain_db(*mb, 60, 0.5), -15.0, 1.0);
    EXPECT_NEAR(mb->tap()->bin(1), 0.0f, 1e-3f);  // the mid band stays untouched
    EXPECT_NEAR(mb->tap()->bin(2), 0.0f, 1e-3f);
    auto quiet_low = test::make_device(
        "multiband", {{"low_threshold_db", -29}, {"low_ratio", 4}, {"mid_ratio", 1}, {"high_ratio", 1}});
    EXPECT_NEAR(band_gain_db(*quiet_low, 5000, 0.5), 0.0, 0.1);
  }
  {  // Band gains: the high band lifted 6 dB.
    auto mb = test::make_device("multiband",
                                {{"high_gain_db", 6}, {"high_ratio", 1}, {"low_ratio", 1}, {"mid_ratio", 1}});
    EXPECT_NEAR(band_gain_db(*mb, 12000, 0.1), 6.0, 0.3);
    EXPECT_NEAR(
        band_gain_db(*test::make_device("multiband", {{"high_gain_db", 6}, {"mid_ratio", 1}}), 1000, 0.01),
        0.0, 0.3);
  }
}

TEST(Multiband, KeyedBandsFollowTheSameBandOfTheKey) {
  // A loud low key compresses the low band of a quiet signal; a key shorter than the block
  // is ignored (the quiet signal stays uncompressed).
  const std::vector<float> key = test::sine(60, 48000, 64, 0.9);
  dsp::BlockCtx keyed;
  // The key repeats its 64 frames every block: a continuous low tone as far as the bands hear.
  keyed.sidechain = dsp::Sidechain{key, key};
  auto mb = test::make_device(
      "multiband",
      {{"low_threshold_db", -30}, {"low_ratio", 10}, {"mid_threshold_db", -30}, {"mid_ratio", 10}});
  EXPECT_LT(band_gain_db(*mb, 80, 0.02, keyed), -10.0);
  EXPECT_NEAR(band_gain_db(*test::make_device(
                               "multiband", {{"low_threshold_db", -30}, {"low_ratio", 10}, {"mid_ratio", 1}}),
                           2000, 0.02, keyed),
              0.0, 0.3);
  dsp::BlockCtx short_key;
  const std::span<const float> part = std::span(key).first(10);
  short_key.sidechain = dsp::Sidechain{part, part};
  EXPECT_NEAR(band_gain_db(*test::make_device("multiband", {{"low_threshold_db", -30}, {"low_ratio", 10}}),
                           80, 0.02, short_key),
              0.0, 0.3);
}

TEST(Multiband, UpperCrossoverKeepsItsDistanceAndEmptyBlocksReport) {
  // low 500 and high 600 put the upper crossover at 750 Hz: still flat when neutral.
  auto mb = test::make_device(
      "multiband",
      {{"low_freq", 500}, {"high_freq", 600}, {"low_ratio", 1}, {"mid_ratio", 1}, {"high_ratio", 1}});
  EXPECT_NEAR(band_gain_db(*mb, 650, 0.5), 0.0, 0.1);
  std::vector<float> none;
  mb->process(none, none, {});
  EXPECT_FLOAT_EQ(mb->tap()->bin(3), -180.0f);
}

}  // namespace
