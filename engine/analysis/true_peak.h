#pragma once
// Inter-sample peak estimate of one channel: the largest sample magnitude and the cubic
// (Catmull-Rom) interpolation at the quarter, half and three-quarter points between samples,
// evaluated only where the signal comes near the running peak.
//
// Any thread; no state, no failure. Linear amplitude (1 = full scale); 0 for fewer than
// 4 samples. Callers convert to dBTP themselves.

#include <span>

namespace analysis {

float true_peak(std::span<const float> samples);

}  // namespace analysis
