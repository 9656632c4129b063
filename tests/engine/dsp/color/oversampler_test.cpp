#include "engine/dsp/color/oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/support/device_signals.h"

namespace {

// Runs x through the up chain, a shaper, and the down chain, keeping sub-sample 0.
template <class Shape>
std::vector<float> through(dsp::color::Oversampler& os, const std::vector<float>& x, Shape shape) {
  std::vector<float> out(x.size());
  const std::uint64_t factor = std::max<std::uint64_t>(os.factor(), 1);
  for (std::size_t i = 0; i < x.size(); ++i) {
    for (std::uint64_t k = 0; k < factor; ++k) {
      const float y = os.downsample(shape(os.upsample(k, x[i])));
      if (k == 0) out[i] = y;
    }
  }
  return out;
}

TEST(Oversampler, FactorIsClampedAndFactorOneIsAPlainWire) {
  dsp::color::Oversampler os;
  EXPECT_EQ(os.factor(), 0u);
  os.set(0, 48000);
  EXPECT_EQ(os.factor(), 1u);
  EXPECT_EQ(os.upsample(0, 0.3f), 0.3f);
  EXPECT_EQ(os.downsample(0.7f), 0.7f);
  os.set(7, 48000);
  EXPECT_EQ(os.factor(), 4u);
}

TEST(Oversampler, SameSettingsKeepStateAndANewRateClearsIt) {
  dsp::color::Oversampler os;
  os.set(2, 48000);
  (void)os.upsample(0, 1.0f);
  const float state = os.up()[0].s1;
  ASSERT_NE(state, 0.0f);
  os.set(2, 48000);
  EXPECT_EQ(os.up()[0].s1, state);
  os.set(2, 44100);
  EXPECT_EQ(os.up()[0].s1, 0.0f);
}

TEST(Oversampler, ConstantInputSettlesAtUnity) {
  for (std::uint64_t factor : {2u, 3u, 4u}) {
    dsp::color::Oversampler os;
    os.set(factor, 48000);
    const std::vector<float> out = through(os, std::vector<float>(4000, 1.0f), [](float v) { return v; });
    EXPECT_NEAR(out.back(), 1.0f, 1e-3) << factor;
  }
}

// A hard clipper on a 5 kHz tone makes harmonics up to far above 24 kHz. Run at the host rate
// those fold back between the tone's harmonics; oversampled 4x they are filtered away. The
// energy at frequencies that are not harmonics of the tone is the aliasing.
double alias_db(std::uint64_t factor) {
  constexpr double kRate = 48000;
  constexpr std::size_t kN = 960;  // 50 Hz bins: 5 kHz and all its harmonics fall on whole bins
  dsp::color::Oversampler os;
  os.set(factor, kRate);
  std::vector<float> x = test::sine(5000, kRate, kN * 2, 4.0);
  std::vector<float> y = through(os, x, [](float v) { return std::clamp(v, -1.0f, 1.0f); });
  return test::inharmonic_db(std::span<const float>(y).subspan(kN), 5000, kRate, kN);
}

// A hard clip's harmonics fall only as 1/n, so some fold back even at 4x; what matters is
// that oversampling takes most of the aliasing away.
TEST(Oversampler, OversamplingKeepsTheAliasingOfAHardClipLow) {
  const double plain = alias_db(1);
  const double two = alias_db(2);
  const double four = alias_db(4);
  EXPECT_GT(plain, -40.0);  // the test signal does alias without oversampling
  EXPECT_LT(two, plain - 5.0);
  EXPECT_LT(four, -45.0);
  EXPECT_LT(four, plain - 15.0);
}

}  // namespace

// The block forms of the mono chains give exactly the samples of the calls one by one, for
// every factor and for runs of any length (one sample, shorter than the cascade, odd lengths).
TEST(Oversampler, BlocksGiveTheSamplesOfSingleCalls) {
  for (std::uint64_t factor : {1u, 2u, 3u, 4u}) {
    dsp::color::Oversampler single, block;
    single.set(factor, 48000.0f);
    block.set(factor, 48000.0f);
    unsigned seed = 9;
    for (std::size_t len : {1u, 5u, 64u, 17u, 2u}) {
      std::vector<float> in(len);
      for (float& x : in) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
      }
      const std::size_t subs = len * std::max<std::uint64_t>(factor, 1);
      std::vector<float> want, got(subs);
      for (const float x : in)
        for (std::uint64_t j = 0; j < std::max<std::uint64_t>(factor, 1); ++j)
          want.push_back(single.upsample(j, x));
      block.upsample_block(in.data(), len, got.data());
      for (std::size_t k = 0; k < subs; ++k) ASSERT_EQ(got[k], want[k]) << factor << " " << len << " " << k;
      for (std::size_t k = 0; k < subs; ++k) {
        want[k] = single.downsample(want[k] * 1.5f);
        got[k] = got[k] * 1.5f;
      }
      block.downsample_block(got.data(), subs);
      for (std::size_t k = 0; k < subs; ++k) ASSERT_EQ(got[k], want[k]) << factor << " " << len << " " << k;
    }
  }
}

// The block forms of the stereo chains give exactly the samples of the calls one by one, for
// every factor and for runs of any length (one sample, odd lengths, a whole chunk).
TEST(StereoOversampler, BlocksGiveTheSamplesOfSingleCalls) {
  for (std::uint64_t factor : {1u, 2u, 3u, 4u}) {
    dsp::color::StereoOversampler single, block;
    single.set(factor, 48000.0f);
    block.set(factor, 48000.0f);
    unsigned seed = 7;
    for (std::size_t len : {1u, 5u, 32u, 17u, 2u}) {
      std::vector<dsp::Frame> in(len);
      for (dsp::Frame& x : in) {
        seed = seed * 1664525u + 1013904223u;
        const float a = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        x = dsp::frame(a, 0.7f * a + 0.1f);
      }
      const std::size_t subs = len * std::max<std::uint64_t>(factor, 1);
      std::vector<dsp::Frame> want, got(subs);
      for (const dsp::Frame& x : in) {
        for (std::uint64_t j = 0; j < std::max<std::uint64_t>(factor, 1); ++j)
          want.push_back(single.upsample(j, x));
      }
      block.upsample_block(in.data(), len, got.data());
      for (std::size_t k = 0; k < subs; ++k) {
        ASSERT_EQ(got[k][0], want[k][0]) << factor << " " << len << " " << k;
        ASSERT_EQ(got[k][1], want[k][1]) << factor << " " << len << " " << k;
      }
      // The same run through the way down, shaped a little so the chains differ.
      for (std::size_t k = 0; k < subs; ++k) {
        want[k] = single.downsample(want[k] * 1.5f);
        got[k] = got[k] * 1.5f;
      }
      block.downsample_block(got.data(), subs);
      for (std::size_t k = 0; k < subs; ++k) {
        ASSERT_EQ(got[k][0], want[k][0]) << factor << " " << len << " " << k;
        ASSERT_EQ(got[k][1], want[k][1]) << factor << " " << len << " " << k;
      }
    }
  }
}
