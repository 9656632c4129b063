/*
 * Picks a kernel for each product at the moment of the call and hands the operands on unchanged,
 * without checking their shapes.
 */
#include "engine/wide/matmul.h"

#include "engine/wide/kernels.h"
#include "engine/wide/matmul_eigen.h"
#include "engine/wide/matmul_parts.h"

namespace wide {
namespace detail {

void matmul_baseline(ConstMat a, ConstMat b, Mat c) { eigen_matmul(a, b, c); }

}  // namespace detail

void matmul(ConstMat a, ConstMat b, Mat c) {
  if (detail::has_avx2_fma())
    detail::matmul_avx2(a, b, c);
  else
    detail::matmul_baseline(a, b, c);
}

std::string_view kernels() noexcept { return detail::has_avx2_fma() ? "avx2+fma" : "baseline"; }

void matmul_with(std::string_view kernel, ConstMat a, ConstMat b, Mat c) {
  // Any name but "avx2" runs the baseline, even the "avx2+fma" that kernels() reports.
  if (kernel == "avx2" && detail::has_avx2_fma())
    detail::matmul_avx2(a, b, c);
  else
    detail::matmul_baseline(a, b, c);
}

}  // namespace wide
