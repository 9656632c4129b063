#pragma once
// Wavetables of the Tide oscillators: the spectrum form every table is designed in (1024
// complex bins per frame, bin n = harmonic n, bin 0 the DC term), the playable Table with
// 21 half-octave band-limited levels per frame, the 160 built-in tables (52 generated here,
// 108 from recipes) behind a process-wide cache, and the display curves of the panel.
//
// Building runs on the engine thread (never the audio thread): `get` holds the cache lock
// while it builds. Built tables are immutable and shared by reference counting.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace dsp::tide::tables {

using Spectrum = std::vector<std::complex<float>>;

inline constexpr std::size_t kBins = 1024;
inline constexpr std::size_t kCycle = 2048;
inline constexpr std::size_t kBlock = kCycle + 1;  // one cycle and a guard sample
inline constexpr std::size_t kLevels = 21;
inline constexpr std::size_t kGenerated = 52;
inline constexpr std::size_t kBuiltins = 160;

struct Table {
  std::uint32_t frames = 1;
  // kLevels x frames x kBlock, level-major.
  std::vector<float> samples;

  const float* block(std::size_t level, std::size_t frame) const noexcept {
    return samples.data() + (level * frames + frame) * kBlock;
  }
};

struct Display {
  std::uint32_t frames = 0;
  std::vector<float> points;  // frames x 256
};

// Harmonics kept by band-limit level L: max(floor(1023 / 2^(L/2)), 1).
std::size_t level_harmonics(std::size_t level) noexcept;

// The built-in table `index` (clamped to 159), built on first request and reused while
// anyone holds it.
std::shared_ptr<const Table> get(std::size_t index);
std::shared_ptr<const Display> display(std::size_t index);

// Names, browser categories, descriptions and frame counts of the built-in tables.
std::string_view table_name(std::size_t index) noexcept;
std::string_view table_category(std::size_t index) noexcept;
std::string_view table_description(std::size_t index) noexcept;
std::uint32_t table_frames(std::size_t index) noexcept;

// The normalised spectrum of a built-in table at position x (0..1).
Spectrum spectrum(std::size_t index, float x);
std::vector<Spectrum> table_spectra(std::size_t index, std::size_t count);

// Normal form (1024 bins, no DC) at the house level: the rebuilt cycle peaks at
// clamp(crest / 4, 1, 3.5); a silent frame becomes a sine.
Spectrum normalise(Spectrum spectrum);
// One cycle of kCycle samples from harmonics 1..n (the spectrum holds at least n + 1 bins).
std::vector<float> cycle_from_spectrum(const Spectrum& spectrum, std::size_t n);
std::shared_ptr<const Table> build(std::span<const Spectrum> spectra);
std::shared_ptr<const Display> build_display(std::span<const Spectrum> spectra);

// Deterministic hash of a 32-bit integer into [0, 1).
float unit_hash(std::uint32_t k) noexcept;

// Bins 1..count-1 (at most 1023) of one cycle given as 16384 samples, scaled by 2/16384.
void cycle_to_bins(std::span<const float> cycle, std::span<std::complex<float>> out, std::size_t count);
// Unscaled forward or inverse complex transform in place (any length).
void fft(std::span<std::complex<float>> data, bool inverse);

// "amplitude A" at harmonic n (sine phase) and "amplitude A, phase p".
inline void add_amp(Spectrum& s, std::size_t n, float a) noexcept {
  if (n < s.size()) s[n] += std::complex<float>(0.0f, -a);
}
void add_amp_phase(Spectrum& s, std::size_t n, float a, float phase) noexcept;

// Shapes shared with the recipes.
float fold4(float v) noexcept;
float lorentz(float f, float centre, float width) noexcept;  // 1 / (1 + ((f - F) / w)^2)
struct Formants {
  float f1, f2, f3;
};
extern const Formants kVowels[5];  // a, e, i, o, u
float formant_sum(float f, const Formants& v, float q, float w2, float w3) noexcept;

}  // namespace dsp::tide::tables
