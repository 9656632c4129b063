#pragma once
// A tempo map laid over tracked beats: constant-tempo points, as few as keep every anchor beat
// within 2 ms of the grid, and a short first bar when the playing starts with a pickup. Pure:
// works on a detection record alone, changes nothing, needs no lock. Includes nlohmann: command
// sources only.

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/commands/tempo_detect.h"
#include "engine/tempo/tempo_map.h"
#include "engine/util/cmd_result.h"

namespace commands::tempo_cmds {

struct FittedMap {
  tempo::TempoTrack tempo;  // points from beat 0, never ramps; at most one signature change (bar 1)
  commands::Json report;    // how well the grid fits, for the command's answer
  double bpm = 120;         // the tempo at beat 0
  tempo::Sig first_sig{4, 4};
  double first_beat = 0;  // timeline seconds of the first tracked beat
};

// every_beat: every tracked beat is an anchor; else bar starts and the last beat only.
// first_downbeat: timeline seconds of a beat that starts a bar. Fails with "not enough beats
// to build a tempo map".
util::Result<FittedMap> tempo_map_from_audio(const Detection& detection, bool every_beat,
                                             std::optional<double> first_downbeat);

}  // namespace commands::tempo_cmds
