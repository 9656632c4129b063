#pragma once
// Storing processed clip audio: the clip plays the new audio from its start and remembers the
// audio it had before its first processing, so clip_revert can bring that back. Engine lock
// held by the caller, inside an edit (a failure after a partial change is put back there).

#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace engine {

struct EngineState;

// Flattens the clip's take comp first, writes the channels as a new asset named
// "<clip name> <label>" into the project's audio folder and points the clip at it (offset 0,
// no tuning state). The new asset's id.
util::Result<std::string> save_clip_render(EngineState& state, std::string_view clip_id,
                                           std::vector<std::vector<float>> channels, std::string_view label);

}  // namespace engine
