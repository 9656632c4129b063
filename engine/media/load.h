#pragma once
// Audio files as the engine uses them: decoded and converted to the engine's rate.
// Any thread, several at once.

#include <filesystem>

#include "engine/media/audio_data.h"
#include "engine/util/result.h"

namespace media {

struct Loaded {
  AudioRef audio;        // at the engine rate
  double file_rate = 0;  // the file's own rate
};

// Errors are decode()'s texts.
util::Result<Loaded> load(const std::filesystem::path& path, double engine_rate);

}  // namespace media
