#pragma once
// Chop source recordings: decoded once into compact sample audio and shared by every Chop
// that plays the same file, through one process-wide cache of the newest 12 files. Also the
// folder the chop commands write source files into, and the waveform overview of a source.
// Any thread but the audio thread (loading decodes files and takes the cache's lock).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/breaker/pcm.h"
#include "engine/util/result.h"

namespace dsp::chop {

// $TEMBRIX_CHOPS_DIR as it stands, else the music folder's or the home folder's
// Music/Tembrix/Chops (see music_folder). Creates nothing but the stand-in for a home folder.
std::filesystem::path chops_root();

// The folder a device family keeps its files in: $<env> as it stands (when set and valid
// UTF-8), else $XDG_MUSIC_DIR/Tembrix/<leaf>, else <home>/Music/Tembrix/<leaf>, where with no
// home folder known this user's private temporary folder stands in (platform::home_or_stand_in).
std::filesystem::path music_folder(const char* env, std::string_view leaf);

}  // namespace dsp::chop

namespace dsp::chop::engine {

struct Source {
  std::string path;
  breaker::pcm::Pcm pcm;
};

using SourceRef = std::shared_ptr<const Source>;

// The cached source of the path, or it decoded and cached (the decoder's errors unchanged).
util::Result<SourceRef> load_source(const std::string& path);
// The cached source of the path, without decoding; none when it is not cached.
SourceRef cached_source(std::string_view path);

// Waveform columns (min, max) of a source and its length in seconds; none when it does not
// load.
struct Overview {
  std::vector<std::pair<float, float>> columns;
  double seconds = 0;
};
std::optional<Overview> overview(const std::string& path, std::size_t columns);

}  // namespace dsp::chop::engine
