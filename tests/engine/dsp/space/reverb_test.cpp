// The space reverb on rendered audio, and its timing helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/space/timing.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"
#include "tests/support/rate.h"

namespace {

using test_support::k_rate;

// The wet response of `seconds` to an impulse at the first sample, both channels.
std::vector<float> impulse_response(dsp::Processor& device, double seconds,
                                    std::vector<float>* right = nullptr) {
  std::vector<float> l(static_cast<std::size_t>(seconds * k_rate), 0.0f), r = l;
  l[0] = r[0] = 1.0f;
  test::run(device, l, r, 256);
  if (right) *right = r;
  return l;
}

double window_db(const std::vector<float>& x, double from_s, double to_s) {
  const auto a = static_cast<std::size_t>(from_s * k_rate);
  const auto b = static_cast<std::size_t>(to_s * k_rate);
  return test::db(test::rms(std::span<const float>(x).subspan(a, b - a)));
}

TEST(SpaceReverb, EveryAlgorithmFallsSixtyDecibelsInDecayTime) {
  // Undamped, 2 s to fall 60 dB: one second of the tail loses about 30 dB.
  for (int algo = 1; algo <= 5; ++algo) {
    SCOPED_TRACE(algo);
    auto rev = test::make_device(
        "reverb", {{"algo", algo}, {"decay_s", 2}, {"damping", 0}, {"mix", 1}, {"mod_depth", 0}});
    const std::vector<float> ir = impulse_response(*rev, 2.2);
    const double drop = window_db(ir, 0.5, 0.7) - window_db(ir, 1.5, 1.7);
    EXPECT_NEAR(drop, 30.0, 5.0);
    EXPECT_FLOAT_EQ(rev->tap()->bin(3), 2.0f);
    EXPECT_FLOAT_EQ(rev->tap()->bin(2), static_cast<float>(algo));
  }
}

TEST(SpaceReverb, TailsEndAtZeroAndDampingDarkensThem) {
  for (int algo = 0; algo <= 5; ++algo) {
    SCOPED_TRACE(algo);
    auto rev = test::make_device(
        "reverb", {{"algo", algo}, {"decay_s", 0.25}, {"size", 0.2}, {"damping", 0.5}, {"mix", 1}});
    const std::vector<float> ir = impulse_response(*rev, 6.0);
    EXPECT_GT(test::peak(test::tail(ir, 2400)), 1e-4);
    EXPECT_EQ(test::peak(test::tail(ir, static_cast<std::size_t>(5.5 * k_rate))), 0.0);
  }
  // The share of the highs in the tail falls with damping: compare first differences.
  const auto brightness = [](double damping) {
    auto rev = test::make_device("reverb", {{"algo", 2}, {"decay_s", 3}, {"damping", damping}, {"mix", 1}});
    const std::vector<float> ir = impulse_response(*rev, 1.2);
    std::vector<float> diff(ir.size());
    for (std::size_t i = 1; i < ir.size(); ++i) diff[i] = ir[i] - ir[i - 1];
    return window_db(diff, 0.8, 1.2) - window_db(ir, 0.8, 1.2);
  };
  EXPECT_LT(brightness(1.0), brightness(0.0) - 6.0);
}

TEST(SpaceReverb, ResponseDoesNotDependOnWhereInItsRingsItStarts) {
  // Without modulation the network is time invariant: a burst played again once the first
  // one's tail has died answers the same, although its reads now cross the rings' ends at
  // other moments. The second burst straddles the end of the pre-delay ring (2.2 s); the
  // late lines' rings end many times within either answer. The pre-delay lies between samples.
  const std::size_t burst = 2000;
  const auto second = 2 * static_cast<std::size_t>(2.2 * k_rate) - burst / 2;
  const auto window = static_cast<std::size_t>(k_rate);
  std::minstd_rand gen(5);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> in(second + window, 0.0f);
  for (std::size_t i = 0; i < burst; ++i) in[i] = in[second + i] = noise(gen);
  for (int algo = 1; algo <= 5; ++algo) {
    SCOPED_TRACE(algo);
    auto rev = test::make_device("reverb", {{"algo", algo},
                                            {"decay_s", 0.5},
                                            {"mod_depth", 0},
                                            {"predelay_ms", 20.3},
                                            {"early", 0.5},
                                            {"mix", 1}});
    std::vector<float> l = in, r = in;
    test::run(*rev, l, r, 64);
    double worst = 0.0;
    for (std::size_t i = 0; i < window; ++i) {
      worst = std::max(worst, static_cast<double>(std::fabs(l[i] - l[second + i])));
      worst = std::max(worst, static_cast<double>(std::fabs(r[i] - r[second + i])));
    }
    EXPECT_LT(worst, 1e-7);
    EXPECT_GT(test::peak(std::span<const float>(l).subspan(window / 2, window / 2)), 1e-4);
  }
}

TEST(SpaceReverb, PredelayAndEarlyReflections) {
  {  // Hall, reflections only, 100 ms pre-delay, size 0: the first tap 13 ms x 0.5 later.
    auto rev = test::make_device(
        "reverb",
        {{"algo", 2}, {"early", 1}, {"predelay_ms", 100}, {"size", 0}, {"mix", 1}, {"low_cut", 20}});
    const std::vector<float> ir = impulse_response(*rev, 0.2);
    std::size_t first = 0;
    while (first < ir.size() && ir[first] == 0.0f) ++first;
    EXPECT_EQ(first, 4800u + 312u);
    EXPECT_NEAR(ir[first], 0.5 * 1.266 * 0.6 * 0.8, 0.01);
  }
  {  // Locked to the tempo: a sixteenth at 120 bpm is 125 ms; plate has no reflections, so
     // nothing comes before the pre-delay and the first late line.
    auto rev = test::make_device("reverb", {{"algo", 1}, {"predelay_sync", 0.25}, {"mix", 1}});
    dsp::BlockCtx ctx;
    ctx.bpm = 120;
    std::vector<float> l(12000, 0.0f), r = l;
    l[0] = r[0] = 1.0f;
    test::run(*rev, l, r, 64, ctx);
    EXPECT_EQ(test::peak(std::span(l).first(6000)), 0.0);
    EXPECT_GT(test::peak(test::tail(l, 6000)), 1e-3);
  }
  {  // Plate with early 1 has nothing to play.
    auto rev = test::make_device("reverb", {{"algo", 1}, {"early", 1}, {"mix", 1}});
    EXPECT_EQ(test::peak(impulse_response(*rev, 0.5)), 0.0);
  }
}

TEST(SpaceReverb, AlgorithmSwitchFadesAndClassicIsTheOldDefault) {
  {  // A map without algo is an old reverb: classic, whose decay the tap derives from size.
    auto rev = test::make_device("reverb", {{"size", 1}, {"damping", 0}});
    std::vector<float> l(64, 0.0f), r = l;
    rev->process(l, r, {});
    EXPECT_FLOAT_EQ(rev->tap()->bin(2), 0.0f);
    EXPECT_NEAR(rev->tap()->bin(3), 10.7f, 0.1f);
    EXPECT_EQ(dsp::default_params("reverb").at("algo"), 1.0);
  }
  {  // Before the first block a new algorithm applies at once; while playing it fades.
    auto rev = test::make_device("reverb", {{"algo", 2}, {"mix", 1}});
    rev->set_params({{"algo", 3}, {"mix", 1}});
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> l(256), r(256);
    const auto block = [&] {
      for (std::size_t i = 0; i < l.size(); ++i) l[i] = noise(random), r[i] = noise(random);
      rev->process(l, r, {});
    };
    block();
    EXPECT_FLOAT_EQ(rev->tap()->bin(2), 3.0f);
    for (int i = 0; i < 40; ++i) block();
    rev->set_params({{"algo", 5}, {"mix", 1}});
    block();
    EXPECT_FLOAT_EQ(rev->tap()->bin(2), 3.0f);  // 256 samples into a 720-sample fade
    block();
    block();
    EXPECT_FLOAT_EQ(rev->tap()->bin(2), 5.0f);
    // The new algorithm starts from silence and fades in: the first block after the switch
    // is quieter than a settled one.
    std::vector<float> wet_start = l;
    for (int i = 0; i < 60; ++i) block();
    EXPECT_LT(test::rms(wet_start), test::rms(l));
  }
}

TEST(SpaceReverb, WidthDuckAndMix) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> l(24000), r(24000);
  for (std::size_t i = 0; i < l.size(); ++i) l[i] = noise(random), r[i] = noise(random);
  {  // width 0: a mono wet signal.
    auto rev = test::make_device("reverb", {{"algo", 4}, {"width", 0}, {"mix", 1}, {"high_cut", 8000}});
    std::vector<float> a = l, b = r;
    test::run(*rev, a, b);
    EXPECT_EQ(a, b);
  }
  {  // mix 0 is the dry signal.
    auto rev = test::make_device("reverb", {{"mix", 0}, {"algo", 2}});
    std::vector<float> a = l, b = r;
    test::run(*rev, a, b);
    EXPECT_EQ(a, l);
  }
  {  // A loud dry signal ducks the wet by up to duck x 24 dB.
    auto rev = test::make_device("reverb", {{"algo", 2}, {"duck", 1}, {"mix", 1}});
    std::vector<float> a = test::sine(300, k_rate, 24000), b = a;
    test::run(*rev, a, b);
    EXPECT_NEAR(rev->tap()->bin(0), 24.0f, 0.5f);
  }
}

TEST(SpaceReverbTiming, PanelNumbersAndMigration) {
  const dsp::ParamMap plate = {{"algo", 1}, {"size", 0.6}, {"decay_s", 1.8}, {"damping", 0}};
  EXPECT_NEAR(dsp::space::rt60(plate, 48000, 250), 1.8f, 1e-3f);
  EXPECT_NEAR(dsp::space::rt60(plate, 48000, 6000), 1.8f, 1e-3f);
  const dsp::ParamMap classic = {{"size", 1}, {"damping", 0}};
  EXPECT_NEAR(dsp::space::rt60(classic, 48000, 250), 10.7f, 0.05f);
  const dsp::ParamMap dark = {{"size", 1}, {"damping", 1}};
  EXPECT_LT(dsp::space::rt60(dark, 48000, 6000), 0.5f * dsp::space::rt60(dark, 48000, 250));
  dsp::ParamMap damped = plate;
  damped["damping"] = 0.8;
  EXPECT_LT(dsp::space::rt60(damped, 48000, 6000), 0.6f * dsp::space::rt60(damped, 48000, 250));

  EXPECT_FLOAT_EQ(dsp::space::build_secs(classic), 0.03f);
  EXPECT_NEAR(dsp::space::build_secs({{"algo", 1}}), 0.05819f, 1e-5f);

  const auto hall = dsp::space::early_taps({{"algo", 2}, {"early", 0.5}, {"size", 0}});
  ASSERT_EQ(hall.size(), 8u);
  EXPECT_NEAR(hall[0].first, 0.0065f, 1e-6f);
  EXPECT_NEAR(hall[0].second, -6.375f, 0.01f);
  EXPECT_TRUE(dsp::space::early_taps({{"algo", 1}}).empty());
  EXPECT_TRUE(dsp::space::early_taps({{"algo", 3}, {"early", 0}}).empty());
  EXPECT_TRUE(dsp::space::early_taps({}).empty());

  EXPECT_DOUBLE_EQ(dsp::space::predelay_secs({}, 120), 0.02);
  EXPECT_DOUBLE_EQ(dsp::space::predelay_secs({{"predelay_sync", 0.25}}, 120), 0.125);
  EXPECT_DOUBLE_EQ(dsp::space::predelay_secs({{"predelay_sync", 0.25}}, 0), 15.0);
  EXPECT_DOUBLE_EQ(dsp::space::predelay_secs({{"predelay_ms", 500}}, 120), 0.5);

  dsp::ParamMap old = {{"size", 0.5}};
  EXPECT_TRUE(dsp::space::migrate(old));
  EXPECT_EQ(old, (dsp::ParamMap{
                     {"algo", 0}, {"duck", 0}, {"high_cut", 20000}, {"predelay_sync", 0}, {"size", 0.5}}));
  dsp::ParamMap current = {{"algo", 2}};
  EXPECT_FALSE(dsp::space::migrate(current));
  EXPECT_EQ(current, (dsp::ParamMap{{"algo", 2}}));
}

}  // namespace
