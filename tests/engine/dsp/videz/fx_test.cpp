// Videz's output stage pieces on their own: the half-band decimator against its formula.
#include "engine/dsp/videz/fx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using dsp::videz::fx::HalfBand;

TEST(VidezHalfBand, CoefficientsAndDcGainAreTheKaiserHalfBand) {
  const HalfBand h;
  const auto& c = h.coefficients();
  EXPECT_NEAR(c[0], 0.317058f, 1e-6f);
  EXPECT_NEAR(c[1], -0.102394f, 1e-6f);
  EXPECT_NEAR(c[2], 0.057648f, 1e-6f);
  EXPECT_NEAR(c[3], -0.037394f, 1e-6f);
  HalfBand dc;
  std::vector<float> ones(2 * HalfBand::kMaxPairs, 1.0f), out(HalfBand::kMaxPairs);
  for (int i = 0; i < 4; ++i) dc.run(ones.data(), HalfBand::kMaxPairs, out.data());
  EXPECT_NEAR(out.back(), 0.99999563f, 1e-6f);
}

// y = 0.5 × m + Σ c_i (h[32 − k] + h[32 + k]), k = 2 i + 1, over the 65-sample window h
// ending at the newest sample, m = h[32]; zeros before the first sample.
float by_formula(const std::vector<float>& x, std::size_t pair, const HalfBand& h) {
  const auto at = [&](std::ptrdiff_t i) { return i < 0 ? 0.0f : x[std::size_t(i)]; };
  const std::ptrdiff_t newest = std::ptrdiff_t(2 * pair + 1), centre = newest - 32;
  float y = 0.5f * at(centre);
  for (std::size_t i = 0; i < 16; ++i) {
    const std::ptrdiff_t k = std::ptrdiff_t(2 * i + 1);
    y += h.coefficients()[i] * (at(centre - k) + at(centre + k));
  }
  return y;
}

TEST(VidezHalfBand, RunsInAnyStretchesAsTheFormulaSays) {
  std::uint32_t seed = 12345;
  std::vector<float> x(2 * 700);
  for (float& v : x) {
    seed = seed * 1664525u + 1013904223u;
    v = float(seed >> 8) / float(1 << 24) * 2 - 1;
  }
  // Stretch lengths including 1, odd ones and the largest.
  const std::size_t stretches[] = {1, 3, 32, 7, 16, 4, 2, 31, 5};
  HalfBand h;
  std::vector<float> out(x.size() / 2);
  std::size_t done = 0;
  for (std::size_t s = 0; done < out.size(); ++s) {
    const std::size_t n = std::min(stretches[s % std::size(stretches)], out.size() - done);
    h.run(x.data() + 2 * done, n, out.data() + done);
    done += n;
  }
  for (std::size_t k = 0; k < out.size(); ++k) EXPECT_NEAR(out[k], by_formula(x, k, h), 2e-6f) << k;
}

}  // namespace
