#pragma once
// The capture's one sample rate: every signal inside it is mono at 48000 Hz.

#include <span>
#include <vector>

namespace tonecast::job {

inline constexpr float k_rate = 48000;

// Resampled with the asset resampler when `rate` differs from 48000 by 1 Hz or more.
std::vector<float> to_48k(std::span<const float> x, float rate);

}  // namespace tonecast::job
