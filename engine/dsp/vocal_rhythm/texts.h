#pragma once
// Parameter values given as words for the vocal rhythm devices: Halftime's modes and step
// patterns ("...x...x"), the Resonance's stereo modes, Voice's robot note ("Bb") and the on/off
// words of their switches.
// The rows that take them name row_text as their text reader. Any thread.

#include <optional>
#include <string>
#include <string_view>

#include "engine/dsp/param_spec.h"

namespace dsp::vocal_rhythm {

// The steps of a pattern text: its characters without the separators " ", ",", "|" and "_".
std::string pattern_steps(std::string_view text);

// The number a text stands for as the value of the named parameter, or none when the family
// knows neither the name nor the text. A pattern holds 1 to 8 steps ("x" or "1" a hit; ".",
// "-", "o" or "0" a rest), repeated to fill eight windows; its value has bit k set for a hit
// in window k + 1.
std::optional<double> enum_value(std::string_view name, std::string_view text);

// enum_value as the text reader of the rows that take these words (ParamSpec::text); a
// text it does not know is no number.
util::Result<double> row_text(const ParamSpec& row, std::string_view text);

}  // namespace dsp::vocal_rhythm
