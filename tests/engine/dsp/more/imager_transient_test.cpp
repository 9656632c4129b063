// The stereo imager and the transient shaper on rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

TEST(Imager, WidthMonoBelowAndMeters) {
  const std::vector<float> l0 = test::sine(440, 48000, 24000), r0 = test::sine(660, 48000, 24000, 0.5);
  {  // Neutral settings give the input back.
    auto im = test::make_device("imager", {});
    std::vector<float> l = l0, r = r0;
    test::run(*im, l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i], l0[i], 1e-6f) << i;
  }
  {  // Width 0: mid on both sides, correlation toward +1.
    auto im = test::make_device("imager", {{"width", 0}});
    std::vector<float> l = l0, r = r0;
    test::run(*im, l, r);
    EXPECT_EQ(l, r);
    EXPECT_NEAR(im->tap()->bin(0), 1.0f, 1e-3f);
    EXPECT_LT(im->tap()->bin(1), -80.0f);
  }
  {  // An inverted right channel: correlation toward -1; width 2 doubles the side.
    auto im = test::make_device("imager", {{"width", 2}});
    std::vector<float> l = l0, r(l0.size());
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = -l0[i];
    test::run(*im, l, r);
    EXPECT_NEAR(im->tap()->bin(0), -1.0f, 1e-3f);
    EXPECT_NEAR(test::peak(l), 2.0, 1e-3);
  }
  {  // mono_below 200 takes the side out of a 30 Hz tone, not of a 2 kHz one.
    auto im = test::make_device("imager", {{"mono_below", 200}});
    std::vector<float> l = test::sine(30, 48000, 48000), r(l.size(), 0.0f);
    test::run(*im, l, r);
    EXPECT_NEAR(test::rms(test::tail(l, 24000)), test::rms(test::tail(r, 24000)), 0.01);
    auto high = test::make_device("imager", {{"mono_below", 200}});
    std::vector<float> hl = test::sine(2000, 48000, 4800), hr(hl.size(), 0.0f);
    test::run(*high, hl, hr);
    // Only the filters' phase turn leaks a little into the silent side.
    EXPECT_LT(test::rms(test::tail(hr, 2400)), 0.2 * test::rms(test::tail(hl, 2400)));
  }
}

TEST(Transient, ShapesOnsetsAlikeAtAnyLevelAndLeavesSteadyTonesAlone) {
  {  // Zero settings and steady tones change nothing.
    auto t = test::make_device("transient", {});
    std::vector<float> l = test::sine(200, 48000, 4800), r = l;
    const std::vector<float> in = l;
    test::run(*t, l, r);
    EXPECT_EQ(l, in);
  }
  // A hit: a 1 kHz burst that starts at once and decays; measure the gain at its onset.
  double onset_gain[2];
  for (int quiet = 0; quiet < 2; ++quiet) {
    auto t = test::make_device("transient", {{"attack_db", 6}});
    std::vector<float> l(24000, 0.0f);
    const double amp = quiet ? 0.05 : 0.5;
    for (std::size_t i = 4800; i < l.size(); ++i) {
      l[i] = static_cast<float>(amp * std::exp(-double(i - 4800) / 4800.0) *
                                std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000));
    }
    std::vector<float> r = l;
    const std::vector<float> in = l;
    test::run(*t, l, r);
    onset_gain[quiet] = test::db(test::peak(std::span<const float>(l).subspan(4800, 480))) -
                        test::db(test::peak(std::span<const float>(in).subspan(4800, 480)));
  }
  EXPECT_GT(onset_gain[0], 3.0);
  EXPECT_LE(onset_gain[0], 6.01);
  EXPECT_NEAR(onset_gain[0], onset_gain[1], 0.1);

  // Sustain -12 lowers a decaying tail.
  auto t = test::make_device("transient", {{"sustain_db", -12}});
  std::vector<float> l(48000, 0.0f);
  for (std::size_t i = 0; i < l.size(); ++i) {
    l[i] = static_cast<float>(std::exp(-double(i) / 2400.0) *
                              std::sin(2 * std::numbers::pi * 500 * double(i) / 48000));
  }
  std::vector<float> r = l;
  const std::vector<float> in = l;
  test::run(*t, l, r);
  EXPECT_LT(test::rms(std::span<const float>(l).subspan(9600, 4800)),
            test::rms(std::span<const float>(in).subspan(9600, 4800)) * 0.5);
}

}  // namespace
