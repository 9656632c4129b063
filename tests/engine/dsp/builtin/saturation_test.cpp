/*
 * Checks the saturation curves as plain functions of a type and one sample, with no device or
 * state between calls. The tests cover the slope around zero, fixed points out to huge inputs, and
 * NaN.
 */
#include "engine/dsp/builtin/saturation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(SaturationCurves, PassZeroWithUnitySlopeButFuzz) {
  for (int type = 0; type <= 8; ++type) {
    SCOPED_TRACE(type);
    const auto t = static_cast<std::uint8_t>(type);
    EXPECT_NEAR(dsp::builtin::saturator_shape(t, 0.0f), 0.0f, 1e-6);
    // Central difference over ±0.001. Type 3 is far steeper here: the table below has it at 0.4771
    // for an input of only 0.1.
    const float slope =
        (dsp::builtin::saturator_shape(t, 1e-3f) - dsp::builtin::saturator_shape(t, -1e-3f)) / 2e-3f;
    if (type == 3) {
      EXPECT_GT(slope, 5.0f);
    } else {
      EXPECT_NEAR(slope, 1.0f, 0.01f);
    }
  }
}

// The last rows lie far beyond every knee: the curves stay on their limits there.
TEST(SaturationCurves, LimitsAndKnownPoints) {
  struct Case {
    int type;
    float x;
    float y;
  };
  // Type 200 lies past the last curve and must give the same values as type 8. 1e20 squared
  // overflows a float, so a curve that went through inf / inf would turn up as NaN and fail.
  const Case cases[] = {
      {2, 3, 1},          {2, -3, -1},          {1, -100, -1.4286f},  {1, 100, 1},
      {3, 0.1f, 0.4771f}, {3, -0.1f, -0.4771f}, {4, 100, 0.7744f},    {4, -100, -1.4111f},
      {5, 100, 1.05f},    {5, -100, -0.95f},    {7, 1, 0.8409f},      {7, -100, -0.5556f},
      {8, 1, 0.4249f},    {8, -1, -0.5745f},    {200, 1, 0.4249f},    {200, -1, -0.5745f},
      {0, 100, 1},        {6, 100, 1},          {5, 1e20f, 1.05f},    {5, -1e20f, -0.95f},
      {7, 1e10f, 1},      {8, 1e5f, 0.425f},    {8, -1e10f, -0.575f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(dsp::builtin::saturator_shape(static_cast<std::uint8_t>(c.type), c.x), c.y, 1e-3)
        << c.type << " at " << c.x;
  }
}

// A NaN reaching the curve is shown, not turned into silence, whatever the type.
TEST(SaturationCurves, NanStaysNan) {
  // Clamping with std::min or std::max can swallow a NaN, depending on the argument order.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int type = 0; type <= 8; ++type)
    EXPECT_TRUE(std::isnan(dsp::builtin::saturator_shape(static_cast<std::uint8_t>(type), nan))) << type;
}

}  // namespace
