#pragma once
// Sample-rate conversion of whole channels for files written by the export. It stands in for
// the asset layer's converter with the same contract, so the two can be merged.
//
// Any thread; no state.

#include <vector>

namespace export_ {

// Each channel becomes round(length × to / from) frames long. The input comes back unchanged
// when the rates differ by less than 0.5 Hz or when no converter can be set up.
std::vector<std::vector<float>> resample(std::vector<std::vector<float>> channels, double from, double to);

// The length resample gives a channel of the given length.
std::size_t resampled_length(std::size_t frames, double from, double to);

}  // namespace export_
