#pragma once
// A named chord over a stretch of a MIDI clip, in the beats of the clip's notes.

#include <string>

namespace current {

struct ChordMark {
  double at = 0.0;   // beats from the clip's start
  double len = 0.0;  // beats
  std::string name;  // chord symbol

  bool operator==(const ChordMark&) const = default;
};

}  // namespace current
