#pragma once
// Pulling one stereo position out of a mix as a mono signal: a beam computed once over the
// whole excerpt (per bin a left and a right weight: unit gain toward the angle, the strongest
// competing direction of each third-octave band cancelled), and a windowed overlap-add
// resynthesis that runs a per-frame spectral operation over the stereo pair.

#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace tonecast::stereo {

struct Beam {
  std::vector<float> left_weights;   // n/2 + 1
  std::vector<float> right_weights;  // n/2 + 1
  std::vector<std::pair<float, float>> nulls;
  std::size_t fft_len = 0;
  float angle = 0;
};

Beam beam(std::span<const float> left, std::span<const float> right, bool bass, float rate, float angle);

// Fills `out` (n/2 + 1 zeroed bins) from the frame's two half-spectra.
using SpectralOp =
    std::function<void(const std::complex<float>* l, const std::complex<float>* r, std::complex<float>* out)>;

// min(len L, len R) mono samples; the mid signal when shorter than one frame.
std::vector<float> apply(std::span<const float> left, std::span<const float> right, std::size_t n,
                         const SpectralOp& op);

SpectralOp plain_beam(const Beam& beam);
// The beam with a smoothed Gaussian mask around its angle (width in radians, floor 0 … 1).
SpectralOp masked_beam(const Beam& beam, float width, float floor);
std::vector<float> angle_mask(const std::complex<float>* l, const std::complex<float>* r, const Beam& beam,
                              float width, float floor);

}  // namespace tonecast::stereo
