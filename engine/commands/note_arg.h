#pragma once
// One element of a "notes" array of the MIDI commands.

#include <cstdint>
#include <optional>

#include "engine/model/note.h"
#include "engine/util/cmd_result.h"

namespace commands {

// A MIDI note 0..127 from a JSON unsigned number, a decimal text or a note name (C4 = 60,
// C-1 = 0, Bb2 = 46); none for anything else. The pattern commands read their pitches so.
std::optional<std::uint8_t> parse_pitch(const Json& value);

// Pitch (a whole number; above 127 gives 127) and start (beats, a number; below 0 gives 0)
// are required: "note needs pitch", "note needs start (beats)". Velocity is a whole
// number (0 gives 1, above 127 gives 127) or 100; length is beats (at least 0.01) or 1.
// "bend", "pressure" and "slide" are expression curves of [beats, value] points.
util::Result<model::Note> read_note(const Json& element);

// The note as the note commands take it, which `read_note` reads back: "pitch", "velocity",
// "start" and "length" (a start or length that is not finite is null), and its expression
// curves "bend", "pressure" and "slide" ([beats, value] points) when it has them.
Json note_object(const model::Note& note);

}  // namespace commands
