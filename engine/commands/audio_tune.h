#pragma once
// audio_tune: note-level pitch, timing and formant correction of a monophonic audio clip. The
// sung notes are found and each is moved toward the key on its own, with per-note edits that
// force a pitch or move a start or end. Every call renders from the take as recorded, so its
// settings replace the previous ones; clip_revert brings the take back. Any thread but an
// audio callback; takes the engine lock itself for the whole command; one undo step.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_audio_tune(engine::Engine& engine, const Json& args);

}  // namespace commands
