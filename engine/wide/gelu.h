#pragma once
// The exact GELU of kit extraction's network, 0.5 x (1 + erf(x / sqrt 2)), with the error
// function of Numerical Recipes (its Chebyshev fit of erfc, fractional error under 1.2e-7),
// computed in 64-bit floats. The array form runs four values at a time with AVX2 where the
// processor has it (whose exponential rounds differently in the last bits of a double, far
// below the float the result is stored in). Pure; any thread.

#include <cstddef>

namespace wide {

// One value, in 64-bit.
double gelu_exact(double x) noexcept;

// Every value in place, each computed in 64-bit and rounded to float.
void gelu(float* values, std::size_t n) noexcept;

}  // namespace wide
