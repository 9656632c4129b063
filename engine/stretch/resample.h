#pragma once
// The windowed-sinc resampler of pitch shifting: output sample j is read at input position
// step × j, band-limited to 0.98 of the lower of the two Nyquist frequencies (Kaiser window,
// beta 8.6). Pure; any thread; allocates its result and a shared window table.

#include <cstddef>
#include <span>
#include <vector>

namespace stretch {

std::vector<float> resample(std::span<const float> input, std::size_t out_len, double step);

}  // namespace stretch
