// The clipper on rendered audio.
#include "engine/dsp/classic/clipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

TEST(Clipper, CeilingIsNeverExceeded) {
  const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
  // Hard and soft, low and high tones (the high ones make the decimation filter overshoot).
  for (double shape : {0.0, 0.3, 1.0}) {
    for (double freq : {100.0, 3000.0, 9000.0, 15000.0}) {
      auto clip = test::make_device("clipper", {{"shape", shape}, {"input_db", 12}});
      EXPECT_EQ(clip->latency(), 48u);
      std::vector<float> l = test::sine(freq, 48000, 9600), r = test::sine(freq * 1.01, 48000, 9600);
      test::run(*clip, l, r, 17);
      EXPECT_LE(test::peak(l), ceiling + 1e-6) << shape << " " << freq;
      EXPECT_LE(test::peak(r), ceiling + 1e-6) << shape << " " << freq;
      EXPECT_GT(clip->tap()->bin(0), 3.0f);  // it reports clipping
    }
  }
  {  // Hard clipping flattens a driven low tone at the ceiling.
    auto clip = test::make_device("clipper", {{"shape", 0}, {"input_db", 12}});
    std::vector<float> l = test::sine(100, 48000, 9600), r = l;
    test::run(*clip, l, r);
    const auto flat =
        std::count_if(l.begin() + 4800, l.end(), [&](float v) { return std::fabs(v) > 0.98f * ceiling; });
    EXPECT_GT(flat, 2400);
  }
  {  // ceiling_db +3 is taken as 0 dB.
    auto clip = test::make_device("clipper", {{"ceiling_db", 3}});
    std::vector<float> l(16, 0.0f), r = l;
    test::run(*clip, l, r);
    EXPECT_FLOAT_EQ(clip->tap()->bin(2), 1.0f);
  }
}

TEST(Clipper, SoftKneeDelayAndDelta) {
  const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
  {  // Small signals pass unchanged, 48 samples late.
    auto clip = test::make_device("clipper", {{"shape", 1}});
    std::vector<float> l = test::sine(440, 48000, 4800, 0.01), r = l;
    const std::vector<float> in = l;
    test::run(*clip, l, r, 64);
    for (std::size_t i = 1000; i < in.size(); ++i) ASSERT_NEAR(l[i], in[i - 48], 2e-4) << i;
  }
  {  // Shape 1 at the ceiling's own level: ceiling x tanh(1) at the peaks.
    auto clip = test::make_device("clipper", {{"shape", 1}});
    std::vector<float> l = test::sine(100, 48000, 9600, ceiling), r = l;
    test::run(*clip, l, r);
    EXPECT_NEAR(test::peak(test::tail(l, 4800)), ceiling * std::tanh(1.0f), 0.01);
  }
  {  // delta plays only what was taken off: nothing below the knee, the peaks above it.
    auto quiet = test::make_device("clipper", {{"delta", 1}});
    std::vector<float> l = test::sine(440, 48000, 4800, 0.1), r = l;
    test::run(*quiet, l, r);
    EXPECT_LT(test::peak(test::tail(l, 1000)), 1e-3);
    auto loud = test::make_device("clipper", {{"delta", 1}, {"input_db", 12}});
    std::vector<float> a = test::sine(100, 48000, 4800), b = a;
    test::run(*loud, a, b);
    EXPECT_GT(test::peak(test::tail(a, 1000)), 1.0);
  }
}

TEST(Clipper, DecimationFilterIsTheNormalisedKaiserLowPass) {
  dsp::classic::Clipper clip;
  const auto& taps = clip.down_taps();
  EXPECT_NEAR(std::accumulate(taps.begin(), taps.end(), 0.0), 1.0, 1e-5);
  for (std::size_t i = 0; i < taps.size(); ++i) EXPECT_FLOAT_EQ(taps[i], taps[taps.size() - 1 - i]);
  EXPECT_NEAR(taps[64], 0.25f, 0.01f);
}

}  // namespace
