#pragma once
// Single-precision matrix products for the offline jobs that fit, learn or analyse and store
// their result (kit extraction's network, the Tonecast capture's learning). The kernel is
// picked once for the processor: AVX2 with fused multiply-adds where the processor has both,
// the baseline instruction set otherwise. The two round differently, so a product may differ
// in its last bits between processors; never use these where a sound must be the same on
// every processor. Pure; any thread.

#include <cstddef>
#include <string_view>

namespace wide {

// Row-major operands: element (i, j) of a matrix with row stride ld is at i × ld + j.
struct ConstMat {
  const float* data;
  std::size_t rows, cols, ld;
};
struct Mat {
  float* data;
  std::size_t rows, cols, ld;
};

// c = a × b. Requires a.cols == b.rows, c.rows == a.rows and c.cols == b.cols; c must not
// overlap a or b. Allocates its own working memory.
void matmul(ConstMat a, ConstMat b, Mat c);

// "avx2+fma" or "baseline": the kernels this process runs.
std::string_view kernels() noexcept;

// The same product with the kernel named, for tests and benchmarks that compare the two; "avx2"
// on a processor without it runs the baseline.
void matmul_with(std::string_view kernel, ConstMat a, ConstMat b, Mat c);

// While on, every kernel of this library runs its baseline form, so a benchmark can time a
// whole job with each side by side. Any thread; takes effect at the next call.
void run_baseline_only(bool on) noexcept;

}  // namespace wide
