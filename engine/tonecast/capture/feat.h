#pragma once
// The tone of a recording as one record of numbers (its 60-point envelope, the dynamics and
// density of six octave bands, crest and level statistics, the seconds of playing) and the
// distance between two such records; with the sixth-octave band filters and the power
// spectrogram they are built from. Pure functions; any thread at once.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tonecast::feat {

// One band of the 60-point grid as (FFT bin, weight) pairs whose weights sum to 1.
using BandFilter = std::vector<std::pair<std::uint32_t, float>>;

// The 60 filters for an n-point transform at bin width `bin_hz`.
std::vector<BandFilter> band_filters(float bin_hz, std::size_t n);

// Sorted copy, element at round((n - 1) q); 0 for no values.
float pct(std::span<const float> values, float q);

// Per frame (start 0, hop, ...; start + n <= length) the n/2 + 1 powers of the Hann-windowed
// unscaled transform.
std::vector<std::vector<float>> stft_power(std::span<const float> x, std::size_t n, std::size_t hop);

struct Features {
  std::array<float, 60> envelope{};  // dB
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
  float dynamics = 0;
  float crest = 0;
  float density = 0;
  float total = 0;
};

// `mask`: one flag per 512-sample level window (nonzero: allowed); none allows all.
Features features(std::span<const float> x, bool bass, std::optional<std::span<const std::uint8_t>> mask,
                  float rate);

Distance distance(const Features& a, const Features& b, std::span<const float, 6> w);

// The first point and the last point (included) of the instrument's range on the grid.
inline constexpr std::pair<std::size_t, std::size_t> range(bool bass) noexcept {
  return bass ? std::pair<std::size_t, std::size_t>{2, 45} : std::pair<std::size_t, std::size_t>{10, 50};
}

}  // namespace tonecast::feat
