#pragma once
// The pitch class of a key or note name as settings and commands write it: one letter with
// at most one sharp or flat, in its common spelling only (E# and Cb are no keys). Any thread.

#include <optional>
#include <string_view>

namespace theory {

// 0 … 11 (C = 0) for "C", "f#", " Db ", …, after trimming white space; any letter case
// ("BB" is B flat). None for anything else.
std::optional<unsigned> key_pitch_class(std::string_view text);

// A plain number ("60", "61.5") as it stands, or a name with its octave ("C4" = 60,
// "Bb2" = 46, "C#-1" = 1); none otherwise.
std::optional<float> note_number(std::string_view text);

}  // namespace theory
