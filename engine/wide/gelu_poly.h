#pragma once
// The coefficients of the error function's fit, shared by the scalar and the wide kernels.
// Internal to the library.

#include <cstddef>

#include "engine/wide/gelu.h"

namespace wide::detail {

// exp(-z² + k_erfc[0] + τ (k_erfc[1] + τ (k_erfc[2] + ...))), innermost last.
inline constexpr double k_erfc[10] = {-1.26551223, 1.00002368,  0.37409196, 0.09678418,  -0.18628806,
                                      0.27886807,  -1.13520398, 1.48851587, -0.82215223, 0.17087277};

void gelu_avx2(float* values, std::size_t n) noexcept;
Sums add_bias_and_sum_avx2(float* values, std::size_t n, float bias, double about) noexcept;
void normalise_gelu_avx2(float* values, const float* residual, std::size_t n, double mean, double scale,
                         double shift) noexcept;

}  // namespace wide::detail
