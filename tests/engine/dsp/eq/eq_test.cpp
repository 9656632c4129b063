// The equaliser's filters and dynamics judged on rendered sines.
#include "engine/dsp/eq/eq.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// The gain in dB the device gives a sine at `freq` on both channels, measured after it settled.
double gain_db(dsp::Processor& device, double freq, double amp = 0.1, std::size_t n = 48000) {
  std::vector<float> l = test::sine(freq, 48000, n, amp), r = l;
  test::run(device, l, r, 64);
  const std::vector<float> in = test::sine(freq, 48000, n, amp);
  return test::db(test::rms(test::tail(l, n / 2))) - test::db(test::rms(test::tail(in, n / 2)));
}

constexpr double kButterworth = 0.7071067811865476;

TEST(Eq, BandGainsAtTheirFrequencies) {
  struct Case {
    const char* what;
    dsp::ParamMap params;
    double freq, gain, tol;
  };
  const Case cases[] = {
      {"bell centre", {{"b1_on", 1}, {"b1_type", 0}, {"b1_freq", 1000}, {"b1_gain", 6}}, 1000, 6, 0.05},
      {"bell far away", {{"b1_on", 1}, {"b1_type", 0}, {"b1_freq", 1000}, {"b1_gain", 6}}, 60, 0, 0.1},
      {"bell gain 0", {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 0}}, 1000, 0, 1e-4},
      {"bell scale 0", {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 9}, {"scale", 0}}, 1000, 0, 1e-4},
      {"bell scale 2", {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 3}, {"scale", 2}}, 1000, 6, 0.05},
      {"low shelf", {{"b1_on", 1}, {"b1_type", 1}, {"b1_freq", 300}, {"b1_gain", -8}}, 30, -8, 0.1},
      {"low shelf top", {{"b1_on", 1}, {"b1_type", 1}, {"b1_freq", 300}, {"b1_gain", -8}}, 12000, 0, 0.05},
      {"high shelf", {{"b1_on", 1}, {"b1_type", 2}, {"b1_freq", 2000}, {"b1_gain", 5}}, 15000, 5, 0.2},
      {"low cut corner",
       {{"b1_on", 1}, {"b1_type", 3}, {"b1_freq", 1000}, {"b1_slope", 24}, {"b1_q", kButterworth}},
       1000,
       -3.01,
       0.05},
      {"low cut octave",
       {{"b1_on", 1}, {"b1_type", 3}, {"b1_freq", 1000}, {"b1_slope", 24}, {"b1_q", kButterworth}},
       500,
       -24.1,
       0.3},
      {"high cut 6 dB corner",
       {{"b1_on", 1}, {"b1_type", 4}, {"b1_freq", 1000}, {"b1_slope", 6}, {"b1_q", kButterworth}},
       1000,
       -3.01,
       0.05},
      {"high cut 96 dB",
       {{"b1_on", 1}, {"b1_type", 4}, {"b1_freq", 1000}, {"b1_slope", 96}, {"b1_q", kButterworth}},
       1414,
       -48.2,
       1.0},
      {"notch", {{"b1_on", 1}, {"b1_type", 5}, {"b1_freq", 1000}}, 1000, -120, 60},
      {"tilt bottom", {{"b1_on", 1}, {"b1_type", 7}, {"b1_freq", 1000}, {"b1_gain", 6}}, 20, -3, 0.2},
      {"tilt top", {{"b1_on", 1}, {"b1_type", 7}, {"b1_freq", 1000}, {"b1_gain", 6}}, 20000, 3, 0.2},
      {"bypassed band", {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 9}, {"b1_bypass", 1}}, 1000, 0, 1e-4},
      {"output trim", {{"output_db", -6}}, 1000, -6, 0.01},
      {"resonant low cut",
       {{"b1_on", 1}, {"b1_type", 3}, {"b1_freq", 1000}, {"b1_q", 1.4142135623730951}},
       1000,
       3.0,
       0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto eq = test::make_device("eq", c.params);
    EXPECT_NEAR(gain_db(*eq, c.freq), c.gain, c.tol);
  }
}

TEST(Eq, CutSlopesUseTheirSectionCounts) {
  std::array<dsp::eq::Sec, dsp::eq::k_max_sections> secs;
  dsp::eq::BandCfg cut;
  cut.type.index = 3;
  cut.slope = 18;
  EXPECT_EQ(dsp::eq::design(cut, secs, 48000, 0), 2);
  EXPECT_TRUE(secs[0].first_order);
  cut.slope = 96;
  EXPECT_EQ(dsp::eq::design(cut, secs, 48000, 0), 8);
  cut.type.index = 4;
  cut.slope = 6;
  EXPECT_EQ(dsp::eq::design(cut, secs, 48000, 0), 1);
  // A frequency above the design limit is held at 0.49 fs.
  cut.freq = 30000;
  dsp::eq::design(cut, secs, 48000, 0);
  EXPECT_NEAR(secs[0].g / (1 + secs[0].g), secs[0].k, 1e-12);
  EXPECT_NEAR(std::atan(secs[0].g) / std::numbers::pi * 48000, 23520, 1e-6);
  // A rate with no room between 5 Hz and 0.49 of it designs nothing, for every band type.
  for (const int type : {0, 3, 7}) {
    cut.type.index = type;
    for (const double rate : {10.0, 0.0, -48000.0, std::nan("")})
      EXPECT_EQ(dsp::eq::design(cut, secs, rate, 6), 0);
  }
}

TEST(Eq, BandRedesignUsesTheEffectiveGainAndBuildsTheDetector) {
  // type, gain, dynamic offset, dynamic range: the gain designed, and whether a detector is built.
  struct Case {
    int type;
    double gain, offset, range, want_gain;
    bool detector;
  } cases[] = {
      {0, 6, -2, -6, 0.5 * 6 - 2, true},  // bell: scale x gain + offset, a band-pass detector
      {1, 6, 0, 0.05, 3, false},          // a range of 0.05 dB is static
      {3, 6, -2, -6, 0, false},           // cuts take no gain and are never dynamic
      {5, 6, 0, -6, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    dsp::eq::Band band;
    band.cur.type.index = c.type;
    band.cur.gain = c.gain;
    band.cur.q = 20;  // the detector's Q is held within 0.5 .. 12
    band.cur.dyn_range = c.range;
    band.offset = c.offset;
    band.det_sec.k = -1;  // untouched unless a detector is designed
    band.redesign(48000, 0.5);
    EXPECT_EQ(band.d_gain, c.want_gain);
    EXPECT_EQ(band.d_freq, 1000);
    EXPECT_EQ(band.d_q, 20);
    std::array<dsp::eq::Sec, dsp::eq::k_max_sections> want;
    ASSERT_EQ(band.count, dsp::eq::design(band.cur, want, 48000, c.want_gain));
    EXPECT_EQ(band.secs[0].m1, want[0].m1);
    EXPECT_EQ(band.det_sec.k, c.detector ? 1.0 / 12 : -1);
    if (c.detector) EXPECT_EQ(band.det_sec.m1, 1.0 / 12);
  }
}

TEST(Eq, DynamicBellSettlesAtHalfTheOvershootCappedByItsRange) {
  for (double range : {-6.0, 6.0}) {
    SCOPED_TRACE(range);
    auto eq = test::make_device(
        "eq",
        {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 0}, {"b1_dyn_thresh", -30}, {"b1_dyn_range", range}});
    // Peak 20 dB above the threshold: half the overshoot is 10 dB, capped at 6.
    EXPECT_NEAR(gain_db(*eq, 1000, std::pow(10.0, -10.0 / 20.0), 96000), range, 0.2);
    EXPECT_NEAR(eq->tap()->bin(0), range, 0.2);
  }
}

TEST(Eq, SoloOfALeftBandSilencesTheRightAndAutoGainCompensates) {
  auto eq = test::make_device("eq", {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_place", 1}, {"solo_band", 1}});
  std::vector<float> l = test::sine(1000, 48000, 4800), r = l;
  test::run(*eq, l, r);
  EXPECT_EQ(test::peak(test::tail(r, 2400)), 0.0);
  EXPECT_GT(test::peak(test::tail(l, 2400)), 0.5);

  EXPECT_EQ(test::make_device("eq", {{"auto_gain", 1}})->tap()->bin(24), 0.0f);
  dsp::ParamMap loud = {{"auto_gain", 1}};
  for (int b = 1; b <= 3; ++b) {
    const std::string p = "b" + std::to_string(b) + "_";
    loud[p + "on"] = 1;
    loud[p + "type"] = 7 - 6 * (b == 1);  // a wide shelf and two tilts: a big lift everywhere
    loud[p + "gain"] = 30;
    loud[p + "freq"] = 30;
  }
  EXPECT_EQ(test::make_device("eq", loud)->tap()->bin(24), -18.0f);
}

TEST(Eq, ChangingTypeWhileAudibleFadesInsteadOfClicking) {
  auto eq = test::make_device("eq", {{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 12}});
  std::vector<float> l = test::sine(100, 48000, 9600, 0.5), r = l;
  test::run(*eq, l, r);
  eq->set_params({{"b1_on", 1}, {"b1_freq", 1000}, {"b1_gain", 12}, {"b1_type", 2}});
  std::vector<float> l2 = test::sine(100, 48000, 4800, 0.5), r2 = l2;
  test::run(*eq, l2, r2, 37);
  // A 100 Hz sine moves at most 0.5 * 2 pi * 100 / 48000 per sample; the fade adds little.
  float jump = 0;
  for (std::size_t i = 1; i < l2.size(); ++i) jump = std::max(jump, std::fabs(l2[i] - l2[i - 1]));
  EXPECT_LT(jump, 0.02f);
}

}  // namespace
