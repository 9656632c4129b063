#pragma once
// Quantisation of float samples to a PCM bit depth, in place, with optional TPDF dither.
//
// Any thread; the only state is one dither generator per thread.

#include <vector>

namespace export_ {

// With s = 2^(bits - 1), every sample becomes round(x·s + d) clamped to [-s, s - 1], divided
// by s again, so that x·s is an exact integer afterwards. d is triangular noise of ±1 LSB
// (the difference of two uniform numbers) when dither is set and bits is 16, else 0.
void quantize(std::vector<float>& left, std::vector<float>& right, int bits, bool dither);

}  // namespace export_
