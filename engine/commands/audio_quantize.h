#pragma once
// audio_quantize: tightening the timing of recorded audio toward a grid. "slice" cuts a clip at
// its attacks and moves the pieces (no audio is stretched); "stretch" makes every note start a
// warp marker that moves toward the grid while the audio between stretches; "auto" (the
// default) slices percussive clips that were never stretched and stretches everything else.
// Any thread but an audio callback; each takes the engine lock itself.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// The whole command: "mode": "slice" goes to the slicing form, anything else to the entry that
// chooses per clip.
CmdResult cmd_audio_quantize_any(engine::Engine& engine, const Json& args);

// The slicing form, one undo step.
CmdResult cmd_audio_quantize_transients(engine::Engine& engine, const Json& args);

// The choosing entry: slices what it chooses to slice through the slicing command, then
// stretches the rest in one warp edit, all under one gesture.
CmdResult cmd_audio_quantize(engine::Engine& engine, const Json& args);

}  // namespace commands
