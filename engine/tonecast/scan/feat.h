#pragma once
// One fixed record of numbers that says how a mono recording sounds: a 60-band envelope, the
// dynamics and spectral density of six octave bands, crest and level statistics, and how many
// seconds of playing they rest on; and a distance between two such records. Pure functions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tonecast::feat {

struct Features {
  std::array<float, 60> envelope{};
  std::array<float, 6> band_top{};
  std::array<float, 6> band_floor{};
  std::array<float, 6> band_density{};
  float crest = 0;
  float level_top = 0;
  float level_floor = 0;
  float seconds = 0;
  float level_db = 0;
};

struct Distance {
  float dynamics = 0;  // spread of the octave bands and of the active blocks
  float crest = 0;     // difference of the median crests
  float density = 0;
  float total = 0;
};

// Sorted copy, element round((n - 1) · q); 0 for no values.
float pct(std::span<const float> values, float q);

// One entry per frame (start 0, hop, … while start + n fits), each the n/2 + 1 powers |X_k|²
// of the periodic-Hann-windowed frame.
std::vector<std::vector<float>> stft_power(std::span<const float> signal, std::size_t n, std::size_t hop);

// Mean power of the flagged frames per sixth-octave band, dB (-200 with no frame).
std::array<float, 60> envelope(const std::vector<std::vector<float>>& spectra,
                               std::span<const std::uint8_t> flags, float rate);

// `mask`: one flag per 512-sample block at 48 kHz (a level window); none allows every window.
Features features(std::span<const float> signal, bool bass, std::optional<std::span<const std::uint8_t>> mask,
                  float rate);

Distance distance(const Features& a, const Features& b, std::span<const float, 6> weights);

// The first and the last band (both included) of the instrument's range on the grid.
inline constexpr std::pair<std::size_t, std::size_t> range(bool bass) noexcept {
  return bass ? std::pair<std::size_t, std::size_t>{2, 45} : std::pair<std::size_t, std::size_t>{10, 50};
}

}  // namespace tonecast::feat
