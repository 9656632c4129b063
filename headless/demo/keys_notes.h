#pragma once
// The notes of the demo song's Keys clips: a part that changes with the section (a pad with a
// small figure in the intro, chord hits and a running figure in the verse, quarter-note stabs
// with a bass note in the chorus, fading chords in the outro). Pure functions, no randomness.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace app::demo {

// The notes for the song bars first_bar .. first_bar + bars - 1 as the "notes" array of
// midi_clip_create: objects {"pitch", "velocity", "start", "length"}, times in beats from the
// clip's start. Bars past 22 hold no notes.
nlohmann::json keys_clip_notes(int first_bar, int bars);

// The "id" text of a command result, or none when the value is not an object with a text "id".
std::optional<std::string> result_id(const nlohmann::json& value);

}  // namespace app::demo
