#pragma once
// audio_level: evens out the loudness of the phrases of one audio clip (typically a vocal).
// The clip is split at its pauses into one clip per phrase and each sung phrase's clip gain
// moves it toward the take's typical level; quiet pieces (breaths, noise) are split off but
// keep their gain. Nothing is rendered. Any thread but an audio callback; takes the engine
// lock itself; one undo step.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_even_out(engine::Engine& engine, const Json& args);

}  // namespace commands
