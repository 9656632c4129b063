// Wavetable recipes, through recipes::render.
#include "engine/dsp/tide/recipes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

namespace {

using namespace dsp::tide;

std::vector<std::complex<float>> frame(std::string_view kind, std::array<float, 6> params, float x) {
  std::vector<std::complex<float>> out(1024);
  EXPECT_TRUE(recipes::render(kind, params, out, out.size(), x));
  return out;
}

// Seeds are the parameter truncated to a 32-bit value: every value that fits keeps its own
// seed, negatives and NaN read as 0, and values past the range as its largest value.
TEST(TideRecipes, SeedsReadAsTruncatedThirtyTwoBitValues) {
  struct Case {
    float a, b;
    bool same;
  };
  const Case cases[] = {
      {4.0e9f, 4.1e9f, false}, {4.1e9f, 4.29e9f, false}, {4294967040.0f, 5.0e9f, false},
      {5.0e9f, 1.0e12f, true}, {-3.0f, 0.0f, true},      {std::nanf(""), 0.0f, true},
      {2.9f, 2.0f, true},
  };
  // The walk kind's seed is a, the band kind's d.
  for (const auto& c : cases) {
    for (const auto& [kind, at] : {std::pair<std::string_view, std::size_t>{"walk", 0}, {"band", 3}}) {
      std::array<float, 6> pa{1, 60, 1, 1, 0, 0}, pb = pa;
      if (kind == "band") pa = pb = {4, 60, 14, 0, 0.3f, 0};
      pa[at] = c.a;
      pb[at] = c.b;
      EXPECT_EQ(frame(kind, pa, 0.5f) == frame(kind, pb, 0.5f), c.same) << kind << " " << c.a << " " << c.b;
    }
  }
}

// A walk speed far past any sensible value, or past the float range, still gives a finite frame.
TEST(TideRecipes, HugeWalkSpeedsGiveFiniteFrames) {
  for (float d : {1e30f, std::numeric_limits<float>::infinity(), std::nanf("")})
    for (const auto& bin : frame("walk", {1, 60, 1, d, 0, 0}, 0.5f))
      ASSERT_TRUE(std::isfinite(bin.real()) && std::isfinite(bin.imag())) << d;
}

}  // namespace
