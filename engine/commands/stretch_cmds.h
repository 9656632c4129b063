#pragma once
// The stretch, pitch and warp commands: clip_stretch, clip_pitch, clip_warp_set (two-pass
// warp edits, one undo step each) and clip_warp_get (reads under the lock), with their
// catalogue entries. Installed as a command module; any thread but an audio callback, the
// engine lock not held.

#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/tempo/stretch_seam.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace stretch::cmds {

// The clip stretch and warp commands' records, then the warp marker commands'.
commands::CommandList command_list();

// Fills the tempo commands' stretch seam (conform renders, the warp names' catalogue entries
// after the tempo commands). Once at start-up, before commands run.
// The stretch engine as tempo edits use it, for the engine's services.
tempo::StretchSeam tempo_seam() noexcept;

// Loop length in beats for a loop of `seconds`: from a trusted detected tempo when a common
// length fits, else the power of two whose tempo lies nearest the session's.
double fit_loop_beats(bool trusted, double seconds, double detected_bpm, double session_bpm);

}  // namespace stretch::cmds
