#include "engine/dsp/fast_exp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/fast_trig.h"

namespace {

// The library's own exp gives the same bits on every processor: the baseline form, not the one
// with fused multiply-adds it picks on a processor that has them (the tests run with the
// program's mask of the C library's tunables, cmake/Tembrix.cmake).
TEST(BaselineMath, TheCLibraryGivesTheBaselineBits) {
  // An argument whose exp rounds differently in the fused multiply-add form (...9207).
  volatile double x = std::bit_cast<double>(std::uint64_t{0xc0210b3e1fe00000});
  EXPECT_EQ(std::bit_cast<std::uint64_t>(std::exp(x)), std::uint64_t{0x3f2a16fbeaad9208});
}

// The exponential and the inline logarithm against the library in double precision: exp within
// 2 float steps over its whole range, log2 within 4e-6 absolute (half a float step at the
// largest exponents), pow built from them within 1e-5 relative over audio-level ranges.
TEST(FastExp, MatchesTheLibraryCurves) {
  for (float x = -87.0f; x < 88.0f; x += 0.00917f) {
    const double want = std::exp(static_cast<double>(x));
    ASSERT_NEAR(dsp::fast_exp(x), want, 1.2e-7 * want) << x;
  }
  EXPECT_EQ(dsp::fast_exp(0.0f), 1.0f);
  EXPECT_EQ(dsp::fast_exp(-1000.0f), 0.0f);
  EXPECT_GT(dsp::fast_exp(1000.0f), 1e38f);
  for (float x = 1e-30f; x < 1e30f; x *= 1.00731f)
    ASSERT_NEAR(dsp::fast_log2(x), std::log2(static_cast<double>(x)), 4e-6) << x;
  EXPECT_EQ(dsp::fast_log2(1.0f), 0.0f);
  EXPECT_NEAR(dsp::fast_log10(0.001f), -3.0f, 1e-6f);
  for (float x = 1e-4f; x < 100.0f; x *= 1.37f) {
    for (float y : {-2.0f, -0.75f, 0.25f, 0.6f, 3.0f}) {
      const double want = std::pow(static_cast<double>(x), static_cast<double>(y));
      ASSERT_NEAR(dsp::fast_pow(x, y), want, 1e-5 * want) << x << "^" << y;
    }
  }
}

}  // namespace

namespace {

// The inline sine, cosine and tangent against the library in double precision.
TEST(FastTrig, MatchesTheLibraryCurves) {
  constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
  for (float p = -3.0f; p < 3.0f; p += 0.000731f) {
    ASSERT_NEAR(dsp::fast_sin_turns(p), std::sin(kTwoPi * static_cast<double>(p)), 2.5e-7) << p;
  }
  // The cosine adds a quarter turn first, so away from 0..1 it carries that rounding.
  for (float p = 0.0f; p < 1.0f; p += 0.000731f)
    ASSERT_NEAR(dsp::fast_cos_turns(p), std::cos(kTwoPi * static_cast<double>(p)), 5e-7) << p;
  EXPECT_EQ(dsp::fast_sin_turns(0.0f), 0.0f);
  for (float x = 0.0f; x < 1.42f; x += 0.0001f) {
    const double want = std::tan(static_cast<double>(x));
    ASSERT_NEAR(dsp::fast_tan(x), want, 1.5e-6 * want + 1e-9) << x;
  }
}

}  // namespace

namespace {

// The vector forms give, on the two channel lanes, exactly the scalar results.
TEST(FastExp, VectorLanesEqualTheScalarForms) {
  for (float x = -100.0f; x < 100.0f; x += 0.0137f) {
    const dsp::Frame v = {x, -x, 0.5f * x, x * 1e-3f};
    const dsp::Frame e = dsp::fast_exp(v);
    const dsp::Frame t = dsp::fast_tanh(v);
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(e[k], dsp::fast_exp(v[k])) << v[k];
      ASSERT_EQ(t[k], dsp::fast_tanh(v[k])) << v[k];
    }
  }
}

}  // namespace
