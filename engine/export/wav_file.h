#pragma once
// Our own WAV writer: 16/24-bit PCM or 32-bit float, stereo, with LIST/INFO tags. The header
// is assembled in memory with every size known beforehand, so the file is written front to
// back in one pass with no seek.

#include <cstdint>
#include <span>
#include <string>

#include "engine/export/encoding.h"
#include "engine/export/output_file.h"
#include "engine/util/result.h"

namespace export_ {

// RIFF sizes above this do not fit a 4 GiB file.
inline constexpr std::uint64_t kMaxRiffSize = 0xFFFFFFF7ull;
inline constexpr const char* kWavTooLarge =
    "this export is larger than a WAV file can hold (4 GB) — use FLAC, a lower bit depth, or a shorter range";

// The RIFF size field of a stereo file of that many frames: the file size minus 8.
std::uint64_t wav_riff_size(std::uint64_t frames, int bits, const Tags& tags);

// Writes path (no temporary name of its own). Samples of 16/24-bit files are expected to be
// quantised already (x·2^(bits-1) an integer); 32-bit floats are written as they are, beyond
// ±1.0 included. Refuses files over 4 GB before creating anything. Failures:
// "cannot write <path>: <reason>" and the 4 GB message. The watch sees each slice of samples
// as it is written and gets the file's digest.
util::Status write_wav(const std::string& path, std::span<const float> left, std::span<const float> right,
                       int bits, double rate, const Tags& tags, const WriteWatch& watch = {});

// write_wav of samples not yet quantised: 16/24-bit samples (the frames both channels have)
// are quantised in place as
// quantize() does (dither at 16 bits when set) while they are written, in one pass; 32-bit
// floats are written as they are. The same failures; on a failure the samples may be left
// partly quantised.
util::Status quantize_write_wav(const std::string& path, std::span<float> left, std::span<float> right,
                                int bits, bool dither, double rate, const Tags& tags,
                                const WriteWatch& watch = {});

}  // namespace export_
