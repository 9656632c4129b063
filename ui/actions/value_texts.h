#pragma once
// The value texts of two voice knobs, painted under their captions every frame: the vocal
// rhythm device's TARGET LEVEL ("target_db") and the voice device's FORMANT ("formant"). Pure.

#include <string>

namespace app::inspector::vocal_rhythm {

// The value rounded to a whole number, then " dB": -18.4 gives "-18 dB".
std::string target_level_text(double db);
// "0 st" below 0.005 in magnitude; otherwise a sign, one decimal and " st": "+1.3 st", "-2.0 st".
std::string formant_text(double semitones);

}  // namespace app::inspector::vocal_rhythm
