#pragma once
// Sung pitches against a key (process::KeyScale): the distance of a set of sung notes from
// the scale, and note names with their octave. Shared by the pitch reports and
// note-level tuning. Pure; any thread.

#include <cstdint>
#include <span>
#include <string>

#include "engine/analysis/pitch.h"
#include "engine/process/key_scale.h"

namespace commands {

// The mean distance in cents of the notes' pitches from their nearest scale notes; 0 for no
// notes.
double mean_cents_off(std::span<const analysis::SungNote> notes, const process::KeyScale& key);

// "C4" for 60: the sharp name of the pitch class and the octave floor(n / 12) - 1.
std::string note_name(long midi);

}  // namespace commands
