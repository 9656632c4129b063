#pragma once
// Chords as Roman numerals in a key: the numerals the chord library writes and the panel
// shows, always counted on the major scale of the key's tonic (in A minor, C is bIII). Also the
// note names of a voiced chord in a key. Pure functions; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/theory/chord.h"
#include "engine/theory/pitch.h"
#include "engine/util/result.h"

namespace theory {

// "bVII7" in C major is Bb7, "ii7" Dm7, "V/V" G over G.
util::Result<ChordSym> parse_roman(std::string_view text, const Key& key);
// "I", "ii7", "viiø7", "bVII", "vi/V".
std::string roman_of(const ChordSym& chord, const Key& key);
// The numeral of a secondary chord's target: "ii", "V", "bIII".
std::string target_label(Pitch target, const Key& key);
// One spelled name with octave per MIDI note of a voicing of `chord` ("C3", "Bb3").
std::vector<std::string> voiced_names(const std::vector<std::uint8_t>& notes, const ChordSym& chord,
                                      const Key& key);

}  // namespace theory
