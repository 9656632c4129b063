#pragma once
// Musical key names: the seventeen note names a user may type for a key (C, C#, Db, ... B,
// any case, surrounding white space ignored) and the one name stored per pitch class.
// Mode words and spellings such as E# or Cb are not keys. Header only; any thread.

#include <array>
#include <optional>
#include <string_view>

#include "engine/analysis/music_names.h"
#include "engine/theory/key_name.h"

namespace analysis {

inline constexpr const std::array<std::string_view, 12>& k_key_names = theory::k_sharp_names;

// The pitch class 0..11 of a key name, or none.
inline std::optional<int> key_pitch_class(std::string_view text) {
  const std::optional<unsigned> pc = key_index(text);
  if (!pc) return std::nullopt;
  return static_cast<int>(*pc);
}

}  // namespace analysis
