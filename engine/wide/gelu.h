#pragma once
// The exact GELU of kit extraction's network, 0.5 x (1 + erf(x / sqrt 2)), with the error
// function of Numerical Recipes (its Chebyshev fit of erfc, fractional error under 1.2e-7),
// computed in 64-bit floats, and the group normalisation that comes before it in the network's
// blocks. The array forms run four values at a time with AVX2 where the processor has it
// (whose exponential and fused multiply-adds round differently in the last bits of a double,
// far below the float the result is stored in). Pure; any thread.

#include <cstddef>

namespace wide {

// One value, in 64-bit.
double gelu_exact(double x) noexcept;

// Every value in place, each computed in 64-bit and rounded to float.
void gelu(float* values, std::size_t n) noexcept;

// Σ(v − about) and Σ(v − about)² of a run of values, in 64-bit: taken about a value near the
// mean, the variance Σ(v − about)²/n − (Σ(v − about)/n)² keeps its precision.
struct Sums {
  double d = 0;
  double dd = 0;
};

// Adds `bias` to every value (a 32-bit sum, as a layer adds its bias) and returns the sums of
// the results about `about`.
Sums add_bias_and_sum(float* values, std::size_t n, float bias, double about) noexcept;

// values[i] ← gelu(float((values[i] − mean) × scale + shift)), the normalised value rounded to
// float first; with `residual`, values[i] ← gelu(residual[i] + that float), the sum in 32-bit.
// `residual` may be null; it must not overlap `values`.
void normalise_gelu(float* values, const float* residual, std::size_t n, double mean, double scale,
                    double shift) noexcept;

}  // namespace wide
