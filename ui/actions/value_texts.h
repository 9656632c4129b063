#pragma once
// The value texts of two voice knobs, painted under their captions every frame: the vocal
// rhythm device's TARGET LEVEL ("target_db") and the voice device's FORMANT ("formant"), and
// the captions of the level lines dragged on its scope. Pure.

#include <string>
#include <string_view>

namespace app::inspector::vocal_rhythm {

// The value rounded to a whole number, then " dB": -18.4 gives "-18 dB".
std::string target_level_text(double db);
// A level line's caption, rounded as the knob's value: "TARGET -18 DB", "GATE 0 DB".
std::string level_line_caption(std::string_view word, double db);
// "0 st" below 0.005 in magnitude; otherwise a sign, one decimal and " st": "+1.3 st", "-2.0 st".
std::string formant_text(double semitones);

}  // namespace app::inspector::vocal_rhythm
