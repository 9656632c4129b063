#pragma once
// Audio files brought into the project as assets for clips. Caller holds the engine lock.

#include <string>
#include <string_view>

#include "engine/util/result.h"

namespace engine {
struct EngineState;
}

namespace commands {

// The file name without its last extension ("take.one.wav" gives "take.one"; ".hidden"
// stays whole); `fallback` when the path ends in "..", "." or a separator.
std::string file_stem_name(std::string_view path, std::string_view fallback);

// The id of the asset for the file at `path` ("~/" expanded): an asset with exactly this
// path is reused; otherwise the file is decoded at the engine rate and added with its audio.
util::Result<std::string> import_audio_file(engine::EngineState& state, std::string_view path);

}  // namespace commands
