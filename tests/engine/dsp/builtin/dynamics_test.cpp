// The compressor, gate, de-esser and limiter, made through the registry and judged on the
// audio they render.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// Gain in dB a device applies to a steady DC level once it has settled.
double settled_gain_db(dsp::Processor& device, double level_db) {
  const float a = static_cast<float>(std::pow(10.0, level_db / 20.0));
  std::vector<float> l(24000, a), r(24000, a);
  test::run(device, l, r);
  return test::db(l.back()) - level_db;
}

TEST(Compressor, StaticCurveWithHardAndSoftKnee) {
  struct Case {
    double threshold, ratio, knee, range, level, gain;
  };
  const Case cases[] = {
      {-18, 4, 0, 60, -6, -9},        // 12 dB over at 4:1 keeps 3
      {-18, 4, 0, 60, -24, 0},        // below the threshold
      {-18, 4, 6, 60, -21, 0},        // the knee starts 3 dB below the threshold
      {-18, 4, 6, 60, -18, -0.5625},  // the middle of the knee
      {-18, 4, 6, 60, -15, -2.25},    // joins the straight line 3 dB above
      {-18, 1, 0, 60, 0, 0},          // ratio 1: no reduction at any level
      {-18, 0.5, 0, 60, 0, 0},        // a ratio below 1 counts as 1
      {-40, 20, 0, 6, 0, -6},         // the range caps the reduction
      {-40, 20, 0, 0, 0, 0},          // range 0: none at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threshold << " " << c.ratio << " " << c.knee << " " << c.level);
    auto comp = test::make_device("compressor", {{"threshold_db", c.threshold},
                                                 {"ratio", c.ratio},
                                                 {"knee_db", c.knee},
                                                 {"range_db", c.range},
                                                 {"attack_ms", 0.1},
                                                 {"release_ms", 10}});
    EXPECT_NEAR(settled_gain_db(*comp, c.level), c.gain, 0.01);
  }
}

TEST(Compressor, AttackAndReleaseFollowTheirTimeConstants) {
  // A step from -60 dB to 0 dB with 24 dB of target reduction: after one attack time the
  // reduction is 63% of the way there, after one release time from the top 37% is left.
  auto comp = test::make_device("compressor", {{"threshold_db", -24},
                                               {"ratio", 1000},
                                               {"knee_db", 0},
                                               {"attack_ms", 10},
                                               {"release_ms", 100},
                                               {"range_db", 60}});
  std::vector<float> l(480, 1.0f), r = l;
  test::run(*comp, l, r);
  EXPECT_NEAR(-test::db(l.back()), 24.0 * (1 - std::exp(-1.0)), 0.2);
  std::vector<float> hold(48000, 1.0f), hold_r = hold;
  test::run(*comp, hold, hold_r);
  std::vector<float> quiet(4800, 0.001f), quiet_r = quiet;
  test::run(*comp, quiet, quiet_r);
  EXPECT_NEAR(-(test::db(quiet.back()) + 60.0), 24.0 * std::exp(-1.0), 0.2);
}

TEST(Compressor, MixMakeupAndKeyListen) {
  auto dry =
      test::make_device("compressor", {{"threshold_db", -40}, {"ratio", 10}, {"mix", 0}, {"makeup_db", 12}});
  std::vector<float> l = test::sine(300, 48000, 4800, 0.5), r = l;
  const std::vector<float> in = l;
  test::run(*dry, l, r);
  EXPECT_EQ(l, in);

  auto makeup =
      test::make_device("compressor", {{"threshold_db", 0}, {"ratio", 2}, {"knee_db", 0}, {"makeup_db", 6}});
  EXPECT_NEAR(settled_gain_db(*makeup, -20), 6.0, 0.01);

  // Key listen without a key plays the filtered input: a 50 Hz tone through a 1 kHz high-pass.
  auto listen = test::make_device("compressor", {{"key_listen", 1}, {"key_hpf_hz", 1000}});
  std::vector<float> low = test::sine(50, 48000, 9600), low_r = low;
  test::run(*listen, low, low_r);
  EXPECT_LT(test::peak(test::tail(low, 4800)), 0.01);
}

TEST(Compressor, SidechainKeyDucksByTheRangeAndAShortKeyIsIgnored) {
  auto comp = test::make_device(
      "compressor",
      {{"threshold_db", -50}, {"ratio", 20}, {"range_db", 9}, {"attack_ms", 1}, {"release_ms", 50}});
  std::vector<float> key_l(64, 0.9f), key_r(64, 0.9f);
  dsp::BlockCtx ctx;
  ctx.sidechain = dsp::Sidechain{key_l, key_r};
  std::vector<float> l(64), r(64);
  for (int block = 0; block < 300; ++block) {
    std::fill(l.begin(), l.end(), 0.01f);  // -40 dB: well above the threshold by itself too
    std::fill(r.begin(), r.end(), 0.01f);
    comp->process(l, r, ctx);
  }
  EXPECT_NEAR(test::db(l.back()) + 40.0, -9.0, 0.01);
  EXPECT_EQ(comp->tap()->bin(1), 1.0f);

  // A key shorter than the block: the device hears itself (here: a quiet input, no reduction).
  auto own = test::make_device("compressor", {{"threshold_db", -30}, {"ratio", 20}, {"attack_ms", 1}});
  ctx.sidechain = dsp::Sidechain{std::span<const float>(key_l).first(10), key_r};
  for (int block = 0; block < 100; ++block) {
    std::fill(l.begin(), l.end(), 0.01f);
    std::fill(r.begin(), r.end(), 0.01f);
    own->process(l, r, ctx);
  }
  EXPECT_FLOAT_EQ(l.back(), 0.01f);
  EXPECT_EQ(own->tap()->bin(1), 0.0f);
}

TEST(Gate, HoldsForExactlyTheHoldThenCloses) {
  // 1 ms hold at 48 kHz: 48 frames.
  auto gate = test::make_device(
      "gate",
      {{"threshold_db", -40}, {"range_db", -60}, {"attack_ms", 0.1}, {"hold_ms", 1}, {"release_ms", 10}});
  std::vector<float> l(600, 0.1f);
  for (std::size_t i = 200; i < l.size(); ++i) l[i] = 0.001f;
  std::vector<float> r = l;
  test::run(*gate, l, r, 17);
  for (std::size_t i = 200; i < 248; ++i) ASSERT_FLOAT_EQ(l[i], 0.001f) << i;
  EXPECT_LT(l[248], 0.001f);
  EXPECT_LT(l.back(), 0.001f * 0.5f);

  // A level exactly at the threshold opens the gate.
  auto at = test::make_device("gate", {{"threshold_db", -20}, {"hold_ms", 0}, {"attack_ms", 0.1}});
  const float threshold = std::pow(10.0f, -20.0f / 20.0f);
  std::vector<float> edge(4800, threshold), edge_r = edge;
  test::run(*at, edge, edge_r);
  EXPECT_FLOAT_EQ(edge.back(), threshold);
}

TEST(Gate, RangeZeroNeverAttenuatesAndASilentKeyKeepsItClosed) {
  auto open = test::make_device("gate", {{"range_db", 0}});
  std::vector<float> quiet(4800, 1e-4f), quiet_r = quiet;
  test::run(*open, quiet, quiet_r);
  EXPECT_FLOAT_EQ(quiet.back(), 1e-4f);
  EXPECT_EQ(open->tap()->bin(0), 0.0f);

  auto keyed = test::make_device("gate", {{"range_db", -40}, {"release_ms", 5}, {"hold_ms", 0}});
  std::vector<float> key(64, 0.0f);
  dsp::BlockCtx ctx;
  ctx.sidechain = dsp::Sidechain{key, key};
  std::vector<float> l(64), r(64);
  for (int block = 0; block < 100; ++block) {
    std::fill(l.begin(), l.end(), 0.8f);
    std::fill(r.begin(), r.end(), 0.8f);
    keyed->process(l, r, ctx);
  }
  EXPECT_NEAR(test::db(l.back() / 0.8f), -40.0, 0.1);
  EXPECT_NEAR(keyed->tap()->bin(0), 40.0f, 0.1f);
}

TEST(DeEsser, TurnsDownOnlyTheUpperBand) {
  // No amount, or material wholly below the split: the output is the input exactly.
  for (const auto& [params, freq] :
       {std::pair<dsp::ParamMap, double>{{{"amount_db", 0}, {"threshold_db", -60}}, 9000},
        std::pair<dsp::ParamMap, double>{{{"threshold_db", -40}}, 200}}) {
    auto ds = test::make_device("deesser", params);
    std::vector<float> l = test::sine(freq, 48000, 9600, 0.9), r = l;
    const std::vector<float> in = l;
    test::run(*ds, l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_EQ(l[i], in[i]) << i;
  }
  // A tone far above the split, 6 dB over the threshold, settles at 6 dB of reduction.
  auto ds = test::make_device("deesser", {{"freq", 2000}, {"threshold_db", -30}, {"amount_db", 12}});
  std::vector<float> l = test::sine(10300, 48000, 24000, std::pow(10.0, -24.0 / 20.0)), r = l;
  test::run(*ds, l, r);
  EXPECT_NEAR(ds->tap()->bin(0), 6.0f, 0.5f);
}

TEST(Limiter, LatencyFollowsTheRate) {
  for (const auto& [rate, look] :
       {std::pair{48000.0f, 240u}, std::pair{44100.0f, 220u}, std::pair{100.0f, 0u}}) {
    EXPECT_EQ(test::make_device("limiter", {}, rate)->latency(), look) << rate;
  }
}

TEST(Limiter, WithoutALookAheadLeavesTheBlockAndItsMetersAlone) {
  // Below 200 Hz the look-ahead is 0 samples: nothing is limited, delayed or metered.
  auto lim = test::make_device("limiter", {{"gain_db", 24}}, 100.0f);
  std::vector<float> l(64, 0.9f), r(64, -0.9f);
  test::run(*lim, l, r);
  for (std::size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(l[i] == 0.9f && r[i] == -0.9f) << i;
  for (std::size_t bin = 0; bin < 5; ++bin) EXPECT_EQ(lim->tap()->bin(bin), 0.0f) << bin;
}

TEST(Limiter, NeverPassesTheCeilingWhateverTheGain) {
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.5f);
  for (double gain : {0.0, 12.0, 24.0}) {
    auto lim = test::make_device("limiter", {{"gain_db", gain}, {"ceiling_db", -3}, {"release_ms", 50}});
    std::vector<float> l(9600), r(9600);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = noise(random), r[i] = noise(random);
    test::run(*lim, l, r, 64);
    EXPECT_LE(std::max(test::peak(l), test::peak(r)), std::pow(10.0, -3.0 / 20.0) + 1e-7) << gain;
  }
}

TEST(Limiter, ASpikeArrivesLatencyLaterAtTheCeilingWithASmoothApproach) {
  auto lim = test::make_device("limiter", {{"ceiling_db", -1}});
  std::vector<float> l(20000, 0.1f), r(20000, 0.1f);
  l[500] = r[500] = 1.0f;
  test::run(*lim, l, r, 64);
  const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
  EXPECT_NEAR(l[740], ceiling, 1e-4);
  for (std::size_t i = 0; i < 240; ++i) EXPECT_EQ(l[i], 0.0f);  // the look-ahead delay
  // The gain falls as soon as the spike enters the window, 240 samples before it sounds.
  EXPECT_FLOAT_EQ(l[499], 0.1f);
  EXPECT_LT(l[500], 0.1f);
  EXPECT_NEAR(l[739], 0.1f * ceiling, 1e-4);
  // Once the spike has left the window the gain recovers with the release (120 ms).
  const float recovered = 1.0f - (1.0f - ceiling) * std::exp(-1260.0f / 5760.0f);
  EXPECT_NEAR(l[2000], 0.1f * recovered, 2e-4);
  EXPECT_GT(l[19999], 0.099f);
}

TEST(Limiter, CatchesAPeakBetweenSamples) {
  // A quarter-rate sine shifted by 45 degrees: every sample is at 0.85 (below the -1 dB
  // ceiling of 0.891) but the wave between them peaks at 1.2.
  auto lim = test::make_device("limiter", {{"ceiling_db", -1}});
  std::vector<float> l(4800), r(4800);
  for (std::size_t i = 0; i < l.size(); ++i) {
    l[i] = r[i] = static_cast<float>(1.2 * std::sin(std::numbers::pi / 2 * double(i) + std::numbers::pi / 4));
  }
  test::run(*lim, l, r);
  EXPECT_LT(test::peak(test::tail(l, 2400)), 0.85 * 0.891 / 1.2 * 1.05);
}

TEST(Limiter, ResetSilencesTheLookAheadAndMetersLoudness) {
  auto lim = test::make_device("limiter", {});
  std::vector<float> l = test::sine(1000, 48000, 48000, 0.5), r = l;
  test::run(*lim, l, r);
  EXPECT_NEAR(lim->tap()->bin(2), -6.7f, 1.0f);  // a 0.5 sine on both channels: about -6.7 LUFS
  lim->reset();
  std::vector<float> after = test::sine(1000, 48000, 480, 0.5), after_r = after;
  test::run(*lim, after, after_r);
  for (std::size_t i = 0; i < 240; ++i) ASSERT_EQ(after[i], 0.0f);
  EXPECT_NE(after[300], 0.0f);
}

}  // namespace
