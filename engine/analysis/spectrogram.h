#pragma once
// A spectrogram of mono audio as a 900 × 360 RGB PNG: time left to right (about 900 frames of
// a 2048-point transform whatever the length), frequency up a log axis from 30 Hz to 20 kHz
// (or Nyquist), brightness over a 90 dB range (black, dark blue, purple, red, orange, yellow).
// Pure, on the caller's thread.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/util/result.h"

namespace analysis {

inline constexpr int k_spectrogram_width = 900;
inline constexpr int k_spectrogram_height = 360;

// The PNG file's bytes; "too short for a spectrogram" under 2048 samples, or the encoder's
// error text.
util::Result<std::vector<std::uint8_t>> spectrogram_png(std::span<const float> samples, float sample_rate);

}  // namespace analysis
