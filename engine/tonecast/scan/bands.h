#pragma once
// The sixth-octave band grid every Tonecast measure shares: 60 bands centred at 25 · 2^(b/6)
// Hz, and the filters that gather an FFT's bins onto it. Built once per FFT size, then only
// read (by many threads at once).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonecast::neural::loss {

inline constexpr std::size_t k_bands = 60;

struct BandTap {
  std::uint32_t bin = 0;
  float weight = 0;
};
using BandFilter = std::vector<BandTap>;

// Band b's centre in Hz.
float band_centre(std::size_t b) noexcept;

// For each harmonic i of `base` from `first` to `last` (0 skipped), its weight 1 − 6·|log2(base·i /
// target)| when above 0: a harmonic within a sixth of an octave of `target` counts, fully when
// it meets it.
BandFilter harmonic_weights(float base, float target, std::uint32_t first, std::uint32_t last);

// The 60 filters for bin width h = rate / n of an n-point FFT; each filter's weights sum to 1.
std::vector<BandFilter> band_filters(float h, std::size_t n);

}  // namespace tonecast::neural::loss
