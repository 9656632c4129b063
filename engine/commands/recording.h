#pragma once
// Starting and finishing a recording pass on the armed tracks. The audio callbacks only push
// input, MIDI and loop wraps into the rings; the recorder thread "tembrix-rec" moves them into
// the engine's recording; finishing takes the recording away, compensates the input latency
// and turns it into takes (take_record.h) or plain clips, as one undo step. Command thread.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// "transport_record": {"recording": true, "tracks": [...], "loop_takes": bool}, or the
// error for no armed track or no audio input for an armed audio track.
CmdResult start_recording(engine::Engine& engine, const Json& args);
// "transport_stop" while recording: {"clips", "latency_compensated_samples",
// "plugin_latency_samples"}; {"clips": []} when no recording runs.
CmdResult finish_recording(engine::Engine& engine);

}  // namespace commands
