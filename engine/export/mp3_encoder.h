#pragma once
// MP3 encoding through the LAME library, which the program does not link: the library file
// is looked for when MP3 is first needed, loaded at run time and its functions bound by name.
// Without it everything else works and MP3 export is reported unavailable.
//
// Any thread. The library search runs once per process (callers arriving meanwhile wait);
// each encode has its own encoder handle and buffers, so encodes may run in parallel.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/export/encoding.h"
#include "engine/util/result.h"

namespace export_ {

inline constexpr std::string_view kMp3Unavailable =
    "MP3 export needs the MP3 encoder library (libmp3lame), which was not found on this machine — export WAV "
    "or "
    "FLAC instead";

// True when the encoder library is loaded; the first call runs the search.
bool mp3_available();

// 32000, 44100 and 48000 (within 0.5 Hz) stay; another rate becomes 44100 when it is a whole
// multiple of 44100, else 48000.
double mp3_rate(double rate);

// The MP3 stream (no ID3 tag) of two equally long channels already at rate (whole Hz).
util::Result<std::vector<std::uint8_t>> mp3_encode(const std::vector<float>& left,
                                                   const std::vector<float>& right, int rate, Mp3Mode mode);
// The same stream appended to out (after a tag the caller put there, say).
util::Status mp3_encode(const std::vector<float>& left, const std::vector<float>& right, int rate,
                        Mp3Mode mode, std::vector<std::uint8_t>& out);

// A compact VBR copy of decoded audio (channels taken over) for sharing: mono is doubled,
// channels past the second are dropped, the rate follows mp3_rate.
util::Result<std::vector<std::uint8_t>> mp3_listening_copy(std::vector<std::vector<float>> channels,
                                                           double rate);

// The library files tried, in order: the path in $TEMBRIX_MP3_LIB, then beside the running
// executable, then the usual library folders. Exposed for tests.
std::vector<std::filesystem::path> mp3_library_candidates();
// Opens the first candidate that exists and loads; null when none does. Exposed for tests.
void* open_first_library(const std::vector<std::filesystem::path>& candidates);

}  // namespace export_
