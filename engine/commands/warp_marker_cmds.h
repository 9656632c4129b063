#pragma once
// The single-marker warp commands (clip_warp_marker_add, _move, _remove), warp quantize and the
// transient listing, with their catalogue entries. The editing ones run as two-pass warp edits,
// one undo step each; clip_warp_transients only reads. Any thread but an audio callback, the
// engine lock not held.

#include <string_view>
#include <vector>

#include "engine/engine/command_table.h"
#include "engine/model/cmd_spec.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace stretch::markers {

// The records of the five commands, in the order add, move, remove, quantize, transients.
commands::CommandList command_list();

}  // namespace stretch::markers
