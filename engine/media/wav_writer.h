#pragma once
// WAV files of rendered and derived audio: integer PCM (8, 16 or 24 bits; 16 and fewer with
// triangular dither) or 32-bit float. Any thread, several at once.

#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/util/result.h"

namespace media {

// Writes the channels interleaved at the rate truncated to whole hertz, creating the folder
// when needed. 32 bits keep floats unchanged; deeper integer samples are clamped to ±1 and
// rounded. Refused: no channels, a channel shorter than the first, or more data than a WAV
// file can describe. A failure part-way leaves a partly written file.
util::Status write_wav(const std::filesystem::path& path, std::span<const std::span<const float>> channels,
                       std::uint16_t bits, double sample_rate);

// 16-bit PCM without dither, for generated material that must be the same file on every run:
// each sample is clamped to ±1, multiplied by `full_scale` (at most 32767) and truncated
// toward zero. Same refusals and errors as write_wav.
util::Status write_wav_truncated16(const std::filesystem::path& path,
                                   std::span<const std::span<const float>> channels, double full_scale,
                                   double sample_rate);

}  // namespace media
