#pragma once
// The pitch class of a key or note name as settings and commands write it: one letter with
// at most one sharp or flat, in its common spelling only (E# and Cb are no keys); and the one
// name each pitch class is stored and shown with. Any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace theory {

// 0 … 11 (C = 0) for "C", "f#", " Db ", …, after trimming white space; any letter case
// ("BB" is B flat). None for anything else.
std::optional<unsigned> key_pitch_class(std::string_view text);

// A plain number ("60", "61.5") as it stands, or a name with its octave ("C4" = 60,
// "Bb2" = 46, "C#-1" = 1); none otherwise.
std::optional<float> note_number(std::string_view text);

// The stored name of each pitch class, C = 0, black keys with a sharp.
inline constexpr std::array<std::string_view, 12> k_sharp_names = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                   "F#", "G",  "G#", "A",  "A#", "B"};

// MIDI note `note` under that name with its octave, note / 12 − 1 rounded down: 60 is "C4",
// 1 "C#-1", −1 "B-2".
std::string note_name(int note);

}  // namespace theory
