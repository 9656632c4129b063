#pragma once
// Naming played notes as a chord: the chord the piano roll labels and recorded chords are
// marked with. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace theory {

struct NamedChord {
  int score = 0;  // lower is a simpler reading
  std::string name;
};

// The name of the chord MIDI notes form ("C/E", "C°7"); none for fewer than two pitch classes.
std::optional<std::string> identify(const std::vector<std::uint8_t>& notes);

// The simplest reading of pitch classes over bass pitch class `bass`, `penalty` added to its score.
std::optional<NamedChord> best_name(const std::vector<std::uint8_t>& pcs, int bass, int penalty);

}  // namespace theory
