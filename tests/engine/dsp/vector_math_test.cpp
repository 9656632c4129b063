#include "engine/dsp/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

using dsp::vec::V4;

struct Case {
  const char* name;
  float from, to, step;
  std::function<float(float)> scalar;
  std::function<V4(V4)> vector;
  std::function<double(double)> exact;
};

// Within a few float steps of the double-precision curve over the ranges the callers use, and
// the same bits from a vector lane as from the scalar form.
TEST(VectorMath, MatchesTheLibraryCurvesAndAgreesLaneByLane) {
  const Case cases[] = {
      {"exp", -80, 80, 0.0137f, [](float x) { return dsp::vec::exp(x); },
       [](V4 x) { return dsp::vec::exp(x); }, [](double x) { return std::exp(x); }},
      {"expm1", -12, 12, 0.000731f, [](float x) { return dsp::vec::expm1(x); },
       [](V4 x) { return dsp::vec::expm1(x); }, [](double x) { return std::expm1(x); }},
      {"log1p", 0, 3e4f, 0.917f, [](float x) { return dsp::vec::log1p(x); },
       [](V4 x) { return dsp::vec::log1p(x); }, [](double x) { return std::log1p(x); }},
      {"log1p small", 0, 0.02f, 1.3e-6f, [](float x) { return dsp::vec::log1p(x); },
       [](V4 x) { return dsp::vec::log1p(x); }, [](double x) { return std::log1p(x); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (float x = c.from; x <= c.to; x += c.step) {
      const float got = c.scalar(x);
      const double want = c.exact(static_cast<double>(x));
      ASSERT_NEAR(got, want, 3e-7 * std::fabs(want) + 1e-30) << x;
      const V4 v = c.vector(V4{x, -x, x * 0.5f, x});
      ASSERT_EQ(v[0], got) << x;
      ASSERT_EQ(v[3], got) << x;
    }
  }
  // tanh, lane by lane, within the bound fast_tanh keeps; odd and exact at 0.
  for (float x = -20.0f; x <= 20.0f; x += 0.00137f) {
    const V4 t = dsp::vec::tanh(V4{x, -x, 0.0f, x * 1e-3f});
    const double want = std::tanh(static_cast<double>(x));
    ASSERT_NEAR(t[0], want, 4e-7 + 4e-7 * std::fabs(want)) << x;
    ASSERT_EQ(t[1], -t[0]) << x;
    ASSERT_EQ(t[2], 0.0f);
    ASSERT_NEAR(t[3], std::tanh(static_cast<double>(x * 1e-3f)), 4e-7 + 4e-7 * std::fabs(want) * 1e-3) << x;
  }
  EXPECT_EQ(dsp::vec::exp(0.0f), 1.0f);
  EXPECT_EQ(dsp::vec::expm1(0.0f), 0.0f);
  EXPECT_EQ(dsp::vec::log1p(0.0f), 0.0f);
}

}  // namespace
