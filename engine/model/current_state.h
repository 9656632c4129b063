#pragma once
// The state of a Current chord device, kept as compact JSON text in its device record.

#include <optional>
#include <string>
#include <vector>

namespace current {

struct State {
  std::optional<std::string> set;    // chord set slug
  std::optional<std::string> tonic;  // note name
  // Chord symbols in place of the set's chords: 0..6 main chords, 7 on colour chords;
  // none keeps the set's chord.
  std::vector<std::optional<std::string>> custom;

  bool operator==(const State&) const = default;

  // The state a device record's text holds; no text or a text that does not read gives the
  // empty state. Never fails.
  static State parse(const std::optional<std::string>& text);
  // Compact JSON text.
  static std::string encode(const State& state);
};

// The state text of a new Current device: set "deep-house", tonic "A".
std::string default_state();

}  // namespace current
