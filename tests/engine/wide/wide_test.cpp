#include <gtest/gtest.h>
#include <sched.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/util/cores.h"
#include "engine/wide/gelu.h"
#include "engine/wide/matmul.h"

namespace {

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = float(seed >> 8) / float(1 << 24) - 0.5f;
  }
  return v;
}

// Both kernels give the product of strided operands, within float rounding of a plain sum in
// doubles, and leave the padding between rows alone.
TEST(WideMatmul, EachKernelMatchesAPlainProduct) {
  struct Shape {
    std::size_t m, k, n;
  };
  const Shape shapes[] = {{1, 1, 1}, {24, 216, 517}, {7, 3, 2}, {33, 64, 65}};
  for (const std::string_view kernel : {"baseline", "avx2"})
    for (const Shape& s : shapes) {
      SCOPED_TRACE(testing::Message() << kernel << " " << s.m << "x" << s.k << "x" << s.n);
      const std::size_t lda = s.k + 3, ldb = s.n + 5, ldc = s.n + 2;
      const std::vector<float> a = noise(s.m * lda, 1), b = noise(s.k * ldb, 2);
      std::vector<float> c(s.m * ldc, 99.0f);
      wide::matmul_with(kernel, {a.data(), s.m, s.k, lda}, {b.data(), s.k, s.n, ldb},
                        {c.data(), s.m, s.n, ldc});
      for (std::size_t i = 0; i < s.m; ++i) {
        for (std::size_t j = 0; j < s.n; ++j) {
          double want = 0;
          for (std::size_t p = 0; p < s.k; ++p) want += double(a[i * lda + p]) * double(b[p * ldb + j]);
          ASSERT_NEAR(c[i * ldc + j], want, 1e-5 * double(s.k)) << i << "," << j;
        }
        for (std::size_t j = s.n; j < ldc; ++j) ASSERT_EQ(c[i * ldc + j], 99.0f);
      }
    }
}

// The array form gives each value's 64-bit GELU rounded to float, on every length (the wide
// kernel's remainder included), and keeps not-a-number.
TEST(WideGelu, TheArrayFormIsTheScalarForm) {
  std::vector<float> in = noise(1027, 3);
  for (float& x : in) x *= 16.0f;
  in[5] = 0.0f;
  in[6] = -30.0f;
  in[7] = 30.0f;
  in[1026] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> out = in;
  wide::gelu(out.data(), out.size());
  for (std::size_t i = 0; i + 1 < in.size(); ++i)
    ASSERT_NEAR(out[i], float(wide::gelu_exact(in[i])), 1e-6 * std::max(1.0f, std::fabs(in[i]))) << in[i];
  EXPECT_TRUE(std::isnan(out[1026]));
  EXPECT_EQ(out[5], 0.0f);
  EXPECT_EQ(out[7], 30.0f);
}

// The normalisation's two passes with each kernel, on a length with a remainder: the bias is a
// 32-bit sum, the sums match plain ones, and the normalised values (with and without a
// residual) go through the GELU as the scalar form does.
TEST(WideGelu, TheNormalisationPassesAreThePlainOnes) {
  for (const bool baseline : {true, false}) {
    SCOPED_TRACE(baseline ? "baseline" : "wide");
    wide::run_baseline_only(baseline);
    const std::vector<float> in = noise(1029, 4), res = noise(1029, 5);
    std::vector<float> v = in;
    const wide::Sums s = wide::add_bias_and_sum(v.data(), v.size(), 0.25f, 0.1);
    double d = 0, dd = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      ASSERT_EQ(v[i], in[i] + 0.25f);
      d += double(v[i]) - 0.1;
      dd += (double(v[i]) - 0.1) * (double(v[i]) - 0.1);
    }
    EXPECT_NEAR(s.d, d, 1e-9);
    EXPECT_NEAR(s.dd, dd, 1e-9);
    for (const float* r : {static_cast<const float*>(nullptr), res.data()}) {
      std::vector<float> out = in;
      wide::normalise_gelu(out.data(), r, out.size(), 0.05, 3.0, -0.5);
      for (std::size_t i = 0; i < in.size(); ++i) {
        float y = float((double(in[i]) - 0.05) * 3.0 - 0.5);
        if (r != nullptr) y = r[i] + y;
        ASSERT_NEAR(out[i], float(wide::gelu_exact(y)), 1e-6) << i;
      }
    }
  }
  wide::run_baseline_only(false);
}

// A thread pinned to one processor counts one, however many the machine has.
TEST(UsableCores, FollowsTheAffinity) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  EXPECT_EQ(util::usable_cores(), std::size_t(CPU_COUNT(&saved)));
  int first = 0;
  while (!CPU_ISSET(first, &saved)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(util::usable_cores(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
