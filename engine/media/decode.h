#pragma once
// Reading audio files into float channels. The container is recognised by its content, so a
// misnamed or extensionless file still decodes: WAV (PCM, float, ADPCM), AIFF, CAF, FLAC, MP3
// (layers 1 to 3), ADTS AAC, MP4 (AAC, ALAC), Ogg Vorbis and Matroska/WebM.
// Pure function of the file; any thread, several at once.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>

#include "engine/media/audio_data.h"
#include "engine/util/result.h"

namespace media {

struct Decoded {
  Channels channels;  // one for a mono source, else the source's first two in its own order
  double sample_rate = 0;
  int source_channels = 0;  // how many channels the source itself has
};

// How much of a file FFmpeg looks at before decoding it.
enum class Probe {
  // A file whose header says RIFF or RF64 WAVE has the look at its samples cut to its first
  // 16 KB (see decode.cpp); should that fail, it is read as any other file.
  by_header,
  // FFmpeg's own, for every file: the reference the other is measured and checked against.
  full,
};

// The file's audio at its own rate. Errors: "cannot open <path>: <reason>", "unsupported audio
// file: <reason>", "no audio track in file", "no decoder: <reason>", "file decoded to zero
// samples". A file damaged part way keeps the audio before the damage; corrupt packets are
// skipped.
util::Result<Decoded> decode(const std::filesystem::path& path, Probe probe = Probe::by_header);

// The same audio handed over a block at a time as it decodes, nothing of it kept: the file's
// rate, the first channel and the second (empty for a mono source), equally long. Returns the
// file's rate; the same errors as decode.
using Blocks =
    std::function<void(double sample_rate, std::span<const float> first, std::span<const float> second)>;
util::Result<double> decode_blocks(const std::filesystem::path& path, const Blocks& take,
                                   Probe probe = Probe::by_header);

}  // namespace media
