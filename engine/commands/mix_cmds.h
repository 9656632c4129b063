#pragma once
// Gain commands over clips, tracks and the whole mix: audio_normalize sets one clip's gain to a
// peak or loudness target; mix_gain_stage measures every audio track before its inserts and
// moves its clip gains toward a target loudness; master_match_loudness drives a limiter at the
// end of the master chain until the mix reaches a target loudness under a true-peak ceiling.
// The measuring commands render without the engine lock and take it only for short steps.

#include <string>
#include <string_view>
#include <vector>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// One audio track's measured loudness before its inserts.
struct MeasuredTrack {
  std::string id;
  std::string name;
  double lufs = -120.0;
};

CmdResult cmd_normalize_clip(engine::Engine& engine, std::string_view name, const Json& args);
// Moves every clip of each measured track by (target - lufs), within ±24 dB, as one edit;
// tracks under -70 LUFS are reported as skipped. Takes the engine lock.
CmdResult cmd_normalize_tracks(engine::Engine& engine, double target_lufs,
                               const std::vector<MeasuredTrack>& tracks);
CmdResult cmd_mix_gain_stage(engine::Engine& engine, std::string_view name, const Json& args);
CmdResult cmd_master_match_loudness(engine::Engine& engine, std::string_view name, const Json& args);

}  // namespace commands
