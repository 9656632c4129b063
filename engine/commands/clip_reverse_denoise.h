#pragma once
// audio_denoise and audio_reverse: render new audio for one audio clip (steady noise taken out,
// or played backwards) and let the clip play it; clip_revert brings back the audio it had.
// Any thread but an audio callback; each takes the engine lock itself and is one undo step.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_denoise(engine::Engine& engine, const Json& args);
CmdResult cmd_reverse(engine::Engine& engine, const Json& args);

}  // namespace commands
