#pragma once
// Waveform overview of decoded audio: the lowest and highest sample of each column, over all
// channels. Any thread.

#include <cstddef>
#include <utility>
#include <vector>

#include "engine/media/audio_data.h"

namespace library {

// Column count: 1 when 0 is asked, else at most the frame count (at least 1) and 20000.
// Channels shorter than the first count only where they have samples.
std::pair<std::vector<float>, std::vector<float>> peaks(const media::Channels& channels, std::size_t columns);

}  // namespace library
