#pragma once
// Commands that place and edit whole clips on the timeline, and the clip split. Times are
// timeline seconds (the command entry has already turned bars and beats into seconds).
// Any thread but an audio callback; each takes the engine lock itself.

#include "engine/engine/edit_reach.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Clip;
}
namespace tempo {
class TempoMap;
}

namespace commands {

CmdResult cmd_clip_import(engine::Engine& engine, const Json& args);
CmdResult cmd_clip_set(engine::Engine& engine, const Json& args);
CmdResult cmd_clip_move(engine::Engine& engine, const Json& args);
// What clip_set, clip_duplicate and clip_delete change: the track holding "clip".
engine::EditReach clip_reach(const model::Project& project, const Json& args);
// What clip_move changes: the track holding "clip" and, when it goes to another track, the
// track "track" names.
engine::EditReach clip_move_reach(const model::Project& project, const Json& args);
CmdResult cmd_clip_duplicate(engine::Engine& engine, const Json& args);
CmdResult cmd_clip_delete(engine::Engine& engine, const Json& args);
CmdResult cmd_clip_revert(engine::Engine& engine, const Json& args);
CmdResult cmd_clip_split(engine::Engine& engine, const Json& args);

// Cuts `clip` at timeline time `t`, inside it: `clip` keeps what lies before, the answer is
// what lies after (a clip of its own with a new id). `map` is the project's tempo map.
model::Clip split_off(model::Clip& clip, double t, const tempo::TempoMap& map);

}  // namespace commands
