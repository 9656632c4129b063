#pragma once
// Which asset an audio clip plays. This build renders no stretched audio: every clip plays
// its own asset, and a stretch state is carried along unheard.

#include <optional>
#include <string>

namespace model {
struct Clip;
}

namespace stretch {

// Engine thread. The id of the decoded asset the clip sounds from, or none.
const std::optional<std::string>& playback_asset(const model::Clip& clip);

}  // namespace stretch
