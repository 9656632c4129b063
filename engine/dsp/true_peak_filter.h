#pragma once
// The interpolating filter of true-peak measurement: fourfold oversampling with a 48-tap
// polyphase FIR, four phases of twelve taps. Phase 0 is the sample itself; phases 1, 2 and 3
// give the points a quarter, a half and three quarters of a sample period after it. Every
// true-peak reading of the program (meters and file measurement alike) interpolates through
// these taps, so they agree.

#include <array>

namespace dsp {

inline constexpr int k_true_peak_phases = 4;
inline constexpr int k_true_peak_taps = 12;

// taps[p][k] weighs the sample k - 5 positions from the interpolated point's left sample:
// the point p/4 after x[i] is the sum over k of taps[p][k] * x[i - 5 + k]. Designed once, on
// first use; any thread.
using TruePeakTaps = std::array<std::array<float, k_true_peak_taps>, k_true_peak_phases>;
const TruePeakTaps& true_peak_taps() noexcept;

}  // namespace dsp
