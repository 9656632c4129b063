#pragma once
// The musical words of commands and settings as numbers: the pitch class of a key or note
// name, a MIDI note number from a note with its octave, the semitone steps of a named scale,
// and names as printable ASCII for a device's display. Pure, allocation-light, never fail
// loudly: an unknown word gives none (or, for scales, the chromatic scale).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace analysis {

// 0 … 11 (C = 0) for the twelve pitch classes under their common sharp and flat spellings
// ("F#", "gb", " Db "), after stripping white space and upper-casing; none otherwise.
std::optional<unsigned> key_index(std::string_view text);

// A plain number ("60", "61.5") as it stands, or a name with its octave ("C4" = 60, "Bb2" = 46,
// "C#-1" = 1); none otherwise.
std::optional<float> parse_note(std::string_view text);

// The semitone offsets of a scale ("major", "dorian", "minor pentatonic", …), any letter case;
// an unknown name (the empty one too) gives the chromatic scale 0 … 11.
std::vector<std::uint64_t> scale_steps(std::string_view name);

// Appends the first `limit` characters of `text`, one byte each: the character itself when it
// is printable ASCII (32 … 126), else "?".
void ascii_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t limit);

}  // namespace analysis
