#pragma once
// The audio note-level tuning works from. A clip tuned before and not moved within its audio
// or trimmed since renders again from the take as recorded, so settings replace instead of
// stacking; any other clip starts from what it plays now. Engine lock held by the caller.

#include <optional>
#include <string>
#include <vector>

#include "engine/model/tune.h"
#include "engine/util/result.h"

namespace engine {
struct EngineState;
}
namespace model {
struct Clip;
}

namespace commands {

struct TuneSource {
  std::vector<std::vector<float>> channels;  // the clip's length of the source, engine rate
  std::string asset;
  double offset = 0;  // seconds into `asset`
  double length = 0;  // seconds
  // The clip's tuning state when it carries on; none starts afresh.
  std::optional<model::TuneState> state;
};

// Refuses MIDI clips, unflattened take groups, clips without audio and audio not loaded.
util::Result<TuneSource> clip_audio_for_tuning(const engine::EngineState& state, const model::Clip& clip);

}  // namespace commands
