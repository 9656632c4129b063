#pragma once
// Reading a video's own sound as float samples at the file's rate, for the import that puts it
// on a track of its own. Any thread; blocks while the file is read. Failures are owned English
// texts.

#include <string>

#include "engine/media/decode.h"
#include "engine/util/result.h"

namespace video {

// The first sound stream: one channel for a mono track, else its first two, at its own rate.
// Errors: "no file at <path>", "cannot open <path>", "this video has no sound", "the video's
// sound cannot be decoded", "cannot decode the video's sound: <reason>", "the video's sound
// decoded to nothing".
util::Result<media::Decoded> read_audio(const std::string& path);

}  // namespace video
