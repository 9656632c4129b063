#pragma once
// The learner's spectral comparison: a short-time transform with its exact gradient, and the
// multi-resolution band loss on sixth-octave levels in dB (quiet frames ignored, bands far
// below the loudest floored). Built once and shared read-only; each worker owns its work
// records, reused from call to call.

#include <array>
#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/tonecast/scan/bands.h"

namespace dsp {
class FftBuffer;
class FftPlan;
}  // namespace dsp

namespace tonecast::neural::loss {

// dB of a power through the natural log: 10 / ln 10.
inline constexpr float k_db = 4.3429446f;

struct Spec {
  Spec();
  ~Spec();
  Spec(Spec&&) noexcept;
  Spec& operator=(Spec&&) noexcept;

  std::vector<std::complex<float>> spectrum;  // frames × bins
  std::vector<float> power;                   // frames × bins
  // The frame the transforms run in, grown to the largest size asked of it and kept.
  std::unique_ptr<dsp::FftBuffer> frame;
  std::size_t frames = 0;
  std::size_t bins = 0;
};

// FFT bins [low, high) of the six octave bands from 80 Hz (40 Hz with `low`) of a transform
// of size n at `bin_width` Hz a bin: low = round(edge / width), high = min(round(next edge /
// width), n / 2), halves rounded away from zero.
using OctaveBins = std::array<std::pair<std::size_t, std::size_t>, 6>;
OctaveBins octave_bins(std::size_t n, float bin_width, bool low);

// The indices of the chunks of `chunk` values (whole chunks only) whose sum divided by
// `divisor` exceeds `threshold`: the frames loud enough to count.
std::vector<std::size_t> active_chunks(std::span<const float> values, std::size_t chunk, double divisor,
                                       double threshold);

class Stft {
 public:
  Stft(std::size_t n, std::size_t hop, bool low, float rate);
  ~Stft();
  Stft(Stft&&) noexcept;

  void forward(std::span<const float> signal, Spec& spec) const;
  // dx += the gradient of a loss on the power spectrum with gradient dP (frames × bins); the
  // inverse transforms run in the spectrum record's own frame.
  void backward(Spec& spec, std::span<const float> dP, std::span<float> dx) const;

  std::size_t n() const noexcept { return n_; }
  std::size_t hop() const noexcept { return hop_; }
  const std::vector<BandFilter>& bands() const noexcept { return bands_; }
  // The octave bins, an empty band as (0, 0) and the others at least (1, 2).
  const OctaveBins& octaves() const noexcept { return octaves_; }
  const std::vector<float>& window() const noexcept { return window_; }

 private:
  std::size_t n_, hop_;
  // Planned once and shared by every worker; each runs them in a frame of its own.
  std::shared_ptr<const dsp::FftPlan> forward_, inverse_;
  std::vector<float> window_;
  std::vector<BandFilter> bands_;
  OctaveBins octaves_{};
};

// 4.3429446 · ln(Σ weight · P + 1e-12); -120 for a band without pairs.
float band_level(const BandFilter& band, const float* power);

struct BandWork {
  Spec out, target;
  std::vector<float> dpower;
};

struct BandLoss {
  std::vector<Stft> resolutions;
  std::size_t lo = 10, hi = 50;
  float smooth = 0.5f;  // F

  // The loss value (not times weight); dy and offset_grad, when given, get weight × its
  // gradient added.
  float eval_offset(std::span<const float> output, std::span<const float> target, const float* offsets,
                    BandWork& work, std::span<float> dy, float threshold, float weight,
                    float* offset_grad) const;
};

}  // namespace tonecast::neural::loss
