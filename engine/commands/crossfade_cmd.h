#pragma once
// Crossfades between neighbouring audio clips of a track. A crossfade is no object of its
// own: the earlier clip overlaps the later one, fading out across the overlap while the later
// one fades in with the same curve. clip_crossfade makes, re-sizes or removes one (an edit,
// one undo step); find recovers them from a track for drawing. Also the handler of the
// subsystem's commands: crossfades here, the stretch and warp commands after.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine
namespace model {
struct Clip;
struct Track;
}  // namespace model

namespace commands::crossfade {

struct Crossfade {
  std::string left;
  std::string right;
  double start = 0;  // the later clip's start, seconds
  double end = 0;    // the earlier clip's end, seconds
  bool equal_power = false;
};

// Engine lock held (the edit wrapper).
commands::CmdResult clip_crossfade(engine::EngineState& state, const commands::Json& args);
// The clip moved (or copied) onto a new last track that copies its track's devices and
// settings. Engine lock held (the edit wrapper).
commands::CmdResult clip_to_new_track(engine::EngineState& state, const commands::Json& args);
// The clip that meets `clip` on its track (after it first), or none.
const model::Clip* neighbour(const model::Track& track, const model::Clip& clip);
std::vector<Crossfade> find(const model::Track& track);

// The module's command records, in catalogue order.
::commands::CommandList command_list();

}  // namespace commands::crossfade
