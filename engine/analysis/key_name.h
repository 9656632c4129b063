#pragma once
// Musical key names: the seventeen note names a user may type for a key (C, C#, Db, ... B,
// any case, surrounding white space ignored) and the one name stored per pitch class.
// Mode words and spellings such as E# or Cb are not keys. Header only; any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/ascii.h"

namespace analysis {

inline constexpr std::array<std::string_view, 12> k_key_names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                 "F#", "G",  "G#", "A",  "A#", "B"};

// The pitch class 0..11 of a key name, or none.
inline std::optional<int> key_pitch_class(std::string_view text) {
  const std::string name = util::ascii_lower(util::trim_ascii(text));
  static constexpr std::array<std::pair<std::string_view, int>, 17> k_names = {{
      {"c", 0},
      {"c#", 1},
      {"db", 1},
      {"d", 2},
      {"d#", 3},
      {"eb", 3},
      {"e", 4},
      {"f", 5},
      {"f#", 6},
      {"gb", 6},
      {"g", 7},
      {"g#", 8},
      {"ab", 8},
      {"a", 9},
      {"a#", 10},
      {"bb", 10},
      {"b", 11},
  }};
  for (const auto& [spelling, pc] : k_names) {
    if (name == spelling) return pc;
  }
  return std::nullopt;
}

}  // namespace analysis
