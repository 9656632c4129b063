#include "video/lib/sound.h"

#include <filesystem>
#include <string_view>

namespace video {

util::Result<media::Decoded> read_audio(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return util::fail("no file at " + path);
  // The audio decoder reads the container; its texts become the video's. FFmpeg looks at the
  // whole head of the file, as a video's streams may start late in it.
  util::Result<media::Decoded> decoded = media::decode(path, media::Probe::full);
  if (decoded) {
    if (decoded->channels.empty() || decoded->channels.front().empty() || !(decoded->sample_rate > 0))
      return util::fail("the video's sound decoded to nothing");
    return decoded;
  }
  std::string_view why = decoded.error();
  if (why.starts_with("cannot open ")) return util::fail("cannot open " + path);
  if (why == "no audio track in file") return util::fail("this video has no sound");
  if (why == "file decoded to zero samples") return util::fail("the video's sound decoded to nothing");
  if (why.starts_with("no decoder: ")) return util::fail("the video's sound cannot be decoded");
  constexpr std::string_view k_unsupported = "unsupported audio file: ";
  if (why.starts_with(k_unsupported)) why.remove_prefix(k_unsupported.size());
  return util::fail("cannot decode the video's sound: " + std::string(why));
}

}  // namespace video
