#pragma once
// Removal of steady background noise (hiss, hum, room tone) by spectral subtraction: the noise
// spectrum is learnt from the quietest stretches of the audio itself, then taken out of every
// frame with a floor that keeps the result from sounding hollow. Offline, on the caller's
// thread; allocates per call.

#include <vector>

namespace process {

struct Denoised {
  std::vector<std::vector<float>> channels;  // same count and lengths as the input
  float reduction_db = 0;                    // how far the noise floor came down, at least 0
};

// `amount` 0..1 (clamped) sets how much is taken out. Audio too short to learn a noise
// spectrum from (under 8192 samples in the first channel, or under 8 frames that are not
// digital silence) comes back unchanged with 0 dB. The first channel sets every length.
Denoised denoise(const std::vector<std::vector<float>>& channels, float amount);

}  // namespace process
