#pragma once
// Spectrum analyser that a panel runs over an audio ring of a tap. Not realtime: it
// allocates when made; `run` reuses its buffers. Belongs to the panel (thread) that made it.

#include <cstddef>
#include <span>
#include <vector>

struct fftwf_plan_s;

namespace dsp::tap {

class Ring;

class Spectrum {
 public:
  // Frames of N = the next power of two at or above n (1 for n of 1 or less); N / 2 bins
  // of -140 dB at first.
  explicit Spectrum(std::size_t n);
  ~Spectrum();
  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;

  std::size_t frame_length() const noexcept { return window_.size(); }
  // Magnitudes in dB (floor -140), scaled so a full-scale sine reads about 0 dB.
  std::span<const float> bins() const noexcept { return bins_; }

  // Analyses the newest N samples of the ring (zeros in front when the ring is shorter)
  // through a periodic Hann window. No smoothing: panels smooth on their own axis.
  void run(const Ring& ring);

 private:
  std::vector<float> window_;
  std::vector<float> frame_;
  std::vector<float> bins_;
  float* work_ = nullptr;  // N interleaved complex values, FFTW-aligned
  fftwf_plan_s* plan_ = nullptr;
};

}  // namespace dsp::tap
