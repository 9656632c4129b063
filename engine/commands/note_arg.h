#pragma once
// One element of a "notes" array of the MIDI commands.

#include "engine/util/cmd_result.h"
#include "engine/model/note.h"

namespace commands {

// Pitch (a whole number from 0; above 127 gives 127) and start (beats, a number; below 0
// gives 0) are required: "note needs pitch", "note needs start (beats)". Velocity is a whole
// number (0 gives 1, above 127 gives 127) or 100; length is beats (at least 0.01) or 1.
// "bend", "pressure" and "slide" are expression curves of [beats, value] points.
util::Result<model::Note> read_note(const Json& element);

}  // namespace commands
