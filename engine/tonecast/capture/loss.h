#pragma once
// The spectral loss a learned amp is trained with: sixth-octave band levels of the output
// against the target at several resolutions, quiet frames left out, bands far below the
// loudest floored; with its exact gradient through the short-time transform. The losses are
// read-only once built and shared by the training workers; each worker owns its Work.

#include <complex>
#include <memory>
#include <span>
#include <vector>

#include "engine/tonecast/capture/feat.h"

namespace dsp {
class Fft;
}

namespace tonecast::neural::loss {

// The work record of one signal at one resolution, with its own transform plans (made on
// first use), so that workers never share a plan.
struct Spec {
  Spec();
  ~Spec();
  Spec(Spec&&) noexcept;
  Spec& operator=(Spec&&) noexcept;
  std::size_t frames = 0;
  std::vector<std::complex<float>> x;  // frames x (n/2 + 1)
  std::vector<float> p;                // powers
  std::unique_ptr<dsp::Fft> fwd, inv;
};

class Stft {
 public:
  Stft(std::size_t n, std::size_t hop, float rate);
  std::size_t size() const noexcept { return n_; }
  std::size_t hop() const noexcept { return hop_; }
  const std::vector<feat::BandFilter>& bands() const noexcept { return bands_; }
  // Frames t * hop .. t * hop + n - 1 while they fit.
  void forward(std::span<const float> x, Spec& spec) const;
  // Accumulates into dx the gradient of a loss on the powers, given dP per power value.
  void backward(Spec& spec, std::span<const float> dp, std::span<float> dx) const;

 private:
  std::size_t n_, hop_;
  std::vector<float> window_;
  std::vector<feat::BandFilter> bands_;
};

struct BandWork {
  std::vector<Spec> out, target;  // one per resolution
  std::vector<float> dp;
};

struct BandLoss {
  std::vector<Stft> res;
  std::size_t lo = 10, hi = 50;
  float F = 0.5f;
  // The loss of `out` against `target` (not times weight); when dy is given adds the gradient
  // of weight * loss. Frames whose target mean square is at or below `threshold` are left out.
  float eval(std::span<const float> out, std::span<const float> target, BandWork& work, std::span<float> dy,
             float threshold, float weight) const;
};

}  // namespace tonecast::neural::loss
