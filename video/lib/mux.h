#pragma once
// Writing a copy of a video whose sound is replaced by a mix: the picture packets are copied as
// they are, never re-encoded; the mix is encoded as AAC, or kept as PCM in a QuickTime file.
// Any thread; blocks while it writes. Failures are owned English texts.

#include <string>

#include "engine/util/result.h"

namespace video {

// `mix` is a sound file (the engine hands a 16-bit WAV). The output's extension, compared in
// lower case, picks the container: mp4 or m4v MPEG-4, mov QuickTime; `keep_pcm` needs mov. An
// existing output is replaced. The sound stops where the picture ends.
util::Status mux(const std::string& video, const std::string& mix, const std::string& output, bool keep_pcm);

}  // namespace video
