#pragma once
// One complex FFT size planned once (FFTW, single precision, unnormalised), and the
// periodic Hann window the measurements share. Construction and destruction plan or free
// under FFTW's thread-safe planner; run() may be called from any one thread at a time.

#include <cstddef>
#include <vector>

struct fftwf_plan_s;

namespace analysis {

class Fft {
 public:
  // Throws std::bad_alloc when FFTW cannot allocate or plan. `inverse` plans the backward
  // transform (also unnormalised).
  explicit Fft(std::size_t n, bool inverse = false);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  // 2 × size() floats: re, im interleaved; the transform works in place.
  float* data() noexcept { return buf_; }
  std::size_t size() const noexcept { return n_; }
  void run() noexcept;

 private:
  std::size_t n_;
  float* buf_ = nullptr;
  fftwf_plan_s* plan_ = nullptr;
};

// One real transform size planned once, out of place and unnormalised: forward() takes the
// n samples in samples() to the n / 2 + 1 complex bins in bins() (re, im interleaved);
// backward() takes bins() (which it overwrites) back to samples(). Same threads rule as Fft.
class RealFft {
 public:
  // Throws std::bad_alloc when FFTW cannot allocate or plan.
  explicit RealFft(std::size_t n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  float* samples() noexcept { return samples_; }
  float* bins() noexcept { return bins_; }
  std::size_t size() const noexcept { return n_; }
  void forward() noexcept;
  void backward() noexcept;

 private:
  std::size_t n_;
  float* samples_ = nullptr;
  float* bins_ = nullptr;
  fftwf_plan_s* forward_ = nullptr;
  fftwf_plan_s* backward_ = nullptr;
};

// w[i] = 0.5 - 0.5 cos(2 pi i / n), i = 0 .. n - 1, in 32-bit float.
std::vector<float> periodic_hann(std::size_t n);

}  // namespace analysis
