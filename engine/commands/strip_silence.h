#pragma once
// audio_strip_silence: one audio clip becomes one clip per sounding region, so the quiet
// stretches between them leave the timeline. Nothing is rendered: the new clips are windows
// onto the same audio with short fades. Any thread but an audio callback; takes the engine
// lock itself; one undo step.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_strip_silence(engine::Engine& engine, const Json& args);

}  // namespace commands
