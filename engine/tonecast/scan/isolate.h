#pragma once
// Taking the guitar or bass out of a stereo section: the fixed channel combination in which
// it is most harmonic and steady, drums and other non-harmonic sound masked away when there is
// much of it, the band limited to the instrument, and how usable the result is. Pure.

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tonecast::isolate {

// 0 auto, 1 model (refused by the capture job before it gets here), 2 none: already alone.
enum class Option : std::uint8_t { Auto = 0, Model = 1, None = 2 };

struct Isolated {
  std::vector<float> signal;         // mono, 48000 Hz
  std::vector<std::uint8_t> active;  // one per 512-sample block, bit 0: the instrument plays clearly
  std::string mode;                  // how it was isolated
  std::vector<std::string> notes;
  std::array<float, 60> trust{};  // per sixth-octave band: how far it belongs to the instrument
  float confidence = 0;
  float seconds = 0;  // of usable instrument material
};

// The array rules the isolation is built from. Ranges are [from, to); an empty range gives an
// empty list.
// Per index i: w1 × a[i] + w2 × b[i] (a fixed combination of the two channels).
std::vector<float> weighted_sum(std::span<const float> a, std::span<const float> b, float w1, float w2,
                                std::size_t from, std::size_t to);
// Per spectrum (each of at least 1025 bins): the powers re² + im² of bins 0 … 1024.
std::vector<std::vector<float>> frame_power(std::span<const std::vector<std::complex<float>>> spectra);
// Per index i: (signal[offset + i] × window[i], 0), a windowed frame ready for the transform.
std::vector<std::complex<float>> window_frame(std::span<const float> signal, std::size_t offset,
                                              std::span<const float> window, std::size_t from,
                                              std::size_t to);
// Per index i: r[i] ≥ 0.6 × s and p[i] > 0.001 × q (a share near the loud frames' and a
// power not near silence).
std::vector<bool> bin_mask(std::span<const double> r, std::span<const double> p, double s, double q,
                           std::size_t from, std::size_t to);

Isolated isolate(std::span<const float> left, std::span<const float> right, bool bass, Option option,
                 float rate);

// Time and frequency medians (17 values, upper median) of bins lo … hi - 1 of each frame.
struct Medians {
  std::vector<float> time, freq;  // frames × (hi - lo)
};
Medians medians(const std::vector<std::vector<float>>& spectra, std::size_t lo, std::size_t hi);

}  // namespace tonecast::isolate
