#pragma once
// What every generator of the demo song shares: the sample rate and the 120 bpm grid, the
// seeded random generator, peak normalising and the noise floor. The demo holds no recorded
// audio; its stems are computed from fixed formulas and fixed seeds in 32-bit floats, so the
// song is the same on every run.
//
// Range rule of every generator: it computes every sample of every note it plays, in order,
// but writes only positions inside its buffer; random draws, phases and filter states advance
// for dropped samples as for written ones.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace app::demo {

inline constexpr std::uint32_t k_rate = 48000;
inline constexpr float k_rate_f = 48000.0f;
inline constexpr float k_two_pi = 6.2831855f;
// The song grid at 120 bpm in 4/4, in samples.
inline constexpr std::size_t k_beat = 24000;
inline constexpr std::size_t k_bar = 96000;
inline constexpr std::size_t k_eighth = 12000;
inline constexpr std::size_t k_sixteenth = 6000;
inline constexpr int k_song_bars = 24;
inline constexpr std::size_t k_song_samples = 2304000;  // 24 bars, 48 s

// A mono buffer of 32-bit float samples at 48 kHz.
using Stem = std::vector<float>;

// The demo's one random generator: a 32-bit linear congruential state; each generator of the
// song owns one with its own fixed seed.
class DemoRng {
 public:
  explicit DemoRng(std::uint32_t seed) : state_(seed) {}
  // A draw in [0, 1): the top 24 bits of the new state.
  float next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
  }
  // A draw in [-1, 1).
  float bipolar() { return 2.0f * next() - 1.0f; }

 private:
  std::uint32_t state_;
};

// The frequency of a MIDI pitch (fractions allowed), A4 = 69 = 440 Hz.
float pitch_hz(float pitch);

// Adds `value` at `pos` when it lies inside the stem (the range rule).
inline void add_at(Stem& stem, std::size_t pos, float value) {
  if (pos < stem.size()) stem[pos] += value;
}

// Scales the buffer so its largest absolute sample becomes `target`; a buffer whose peak is
// 0.000001 or less (silence) stays as it is. Samples that are not numbers are ignored.
void normalize_peak(std::span<float> buffer, float target);
// The largest absolute sample; NaNs ignored.
float peak_of(std::span<const float> buffer);
// Adds one bipolar draw times `amplitude` to every sample, in order.
void add_noise_floor(std::span<float> buffer, DemoRng& rng, float amplitude);

}  // namespace app::demo
