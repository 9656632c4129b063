#pragma once
// Commands that make MIDI clips and change their notes, and the readers of note lists,
// note selections and grids they share. Note times are beats from the clip's start.
// Any thread but an audio callback; each takes the engine lock itself.

#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/engine/edit_reach.h"
#include "engine/model/note.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

CmdResult cmd_midi_clip_create(engine::Engine& engine, const Json& args);
CmdResult cmd_midi_notes_set(engine::Engine& engine, const Json& args);
CmdResult cmd_midi_quantize(engine::Engine& engine, const Json& args);
CmdResult cmd_midi_transpose(engine::Engine& engine, const Json& args);
// What midi_notes_set, midi_quantize and midi_transpose change: the track holding their "clip".
engine::EditReach clip_notes_reach(const model::Project& project, const Json& args);

// The "notes" argument as notes; absent or not an array gives an empty list. The first note
// that cannot be read ends the reading with its error.
util::Result<std::vector<model::Note>> arg_new_notes(const Json& args);

}  // namespace commands
