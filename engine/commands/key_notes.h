#pragma once
// Sung pitches against a key: the nearest note of the scale, the distance of a set of sung
// notes from the scale, and note names with their octave. Shared by the pitch reports and
// note-level tuning. Pure; any thread.

#include <cstdint>
#include <span>
#include <string>

#include "engine/analysis/pitch.h"

namespace commands {

// `tonic` the key's pitch class 0..11, `steps` the scale's semitones counted from it.
struct KeyScale {
  unsigned tonic = 0;
  std::span<const std::uint64_t> steps;

  bool contains(long midi) const;
  // Among the whole notes within two semitones of round(p), the in-scale one nearest to p
  // (the lower on a tie); round(p) itself when none is in the scale.
  long nearest(double p) const;
};

// The mean distance in cents of the notes' pitches from their nearest scale notes; 0 for no
// notes.
double mean_cents_off(std::span<const analysis::SungNote> notes, const KeyScale& key);

// "C4" for 60: the sharp name of the pitch class and the octave floor(n / 12) - 1.
std::string note_name(long midi);

}  // namespace commands
