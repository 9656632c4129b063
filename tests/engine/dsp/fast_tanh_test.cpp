#include "engine/dsp/fast_tanh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Within a few float steps of tanh everywhere, exact at 0, odd, and exact for tiny signals.
TEST(FastTanh, MatchesTheLibraryCurve) {
  EXPECT_EQ(dsp::fast_tanh(0.0f), 0.0f);
  EXPECT_EQ(dsp::fast_tanh(1e-9f), 1e-9f);
  for (float x = -20.0f; x <= 20.0f; x += 0.00137f) {
    const float want = std::tanh(x);
    ASSERT_NEAR(dsp::fast_tanh(x), want, 4e-7f + 4e-7f * std::fabs(want)) << x;
    ASSERT_EQ(dsp::fast_tanh(-x), -dsp::fast_tanh(x));
  }
  EXPECT_EQ(dsp::fast_tanh(100.0f), 1.0f);
}

}  // namespace
