#pragma once
// The one writer of sample files the program makes itself (user kits, the demo kit, cut hits,
// sample copies, test instruments): float channels to a 24-bit FLAC file. Any thread; memory
// bounded by one 8192-frame chunk whatever the file's length.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/util/result.h"

namespace dsp::breaker::library {

// Writes `channels` (nominal range ±1, channel 0 left or only) to `path` at `sample_rate` Hz:
// mono for zero or one channel, else stereo from the first two; the frame count is channel 0's
// length and a shorter second channel is padded with silence. Samples are clamped to ±1 and
// scaled by 2^23 truncating toward zero (1.0 gives 8388607, NaN gives 0). Missing parent folders
// are made. Errors: the system's text when a folder cannot be made, "cannot write <path>:
// <reason>", "FLAC encoding failed: <reason>"; a partly written file is left in place.
util::Status write_flac24(const std::string& path, std::span<const std::vector<float>> channels,
                          uint32_t sample_rate);

}  // namespace dsp::breaker::library
