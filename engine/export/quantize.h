#pragma once
// Quantisation of float samples to a PCM bit depth, in place, with optional TPDF dither.
//
// Any thread; the only state is one dither generator per thread.

#include <cmath>
#include <cstdint>
#include <vector>

namespace export_ {

// std::round (halves away from zero), the same value bit for bit, inline: the baseline
// instruction set has no rounding instruction, and a library call per sample was a fifth of
// an export's encoding.
// Without a branch on the fraction (which noise makes unpredictable): the largest double
// below one half, added with x's sign, carries exactly the halves and above past the next
// whole number, and truncation toward zero does the rest.
inline double round_sample(double x) noexcept {
  if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and beyond are whole; NaN as it is
  const double up = x + std::copysign(0.49999999999999994, x);
  return std::copysign(static_cast<double>(static_cast<std::int64_t>(up)), x);
}

// With s = 2^(bits - 1), every sample becomes round(x·s + d) clamped to [-s, s - 1], divided
// by s again, so that x·s is an exact integer afterwards. d is triangular noise of ±1 LSB
// (the difference of two uniform numbers) when dither is set and bits is 16, else 0.
void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither);

}  // namespace export_
