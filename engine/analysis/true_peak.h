#pragma once
// True (inter-sample) peak of one channel: the largest magnitude of the signal oversampled
// four times through the program's true-peak interpolating filter (engine/dsp/
// true_peak_filter.h), the samples themselves included. The signal is taken as silent before
// its first and after its last sample, so every sample counts.
//
// Any thread; no state, no failure. Linear amplitude (1 = full scale); 0 for no samples.
// Not-a-number samples are passed over. Callers convert to dBTP themselves.

#include <span>

namespace analysis {

float true_peak(std::span<const float> samples);

}  // namespace analysis
