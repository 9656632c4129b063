#pragma once
// Landing a song capture's rig on its target track: the quick match first, the learned rig
// later. Both landings of one job make one undo step and share one written target asset.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/dsp/tonecast/rig.h"
#include "engine/model/ids.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::tonecast {

// What a capture job hands to its landings.
struct SongLanding {
  ::tonecast::Rig rig;
  std::vector<float> target;  // the section the rig was captured from: mono, 48000 Hz
  std::string track;          // the target track as the capture was given it
  // Made once when the job starts, so that its landings join one undo step.
  std::string gesture = "rig_" + model::random_id(6);

  // The id of the target asset that a landing of this job wrote; empty before the first.
  std::string written_asset() const;

  mutable std::mutex mutex;
  std::string target_asset;  // guarded by `mutex`
};

// Any thread but an audio callback; takes the engine lock (and briefly the job's mutex under
// it). `earlier_asset`: on the second landing, the asset the first one wrote. Answers the
// description of the rig on the track.
CmdResult song_set_rig(engine::Engine& engine, SongLanding& job,
                       const std::optional<std::string>& earlier_asset);

}  // namespace commands::tonecast
