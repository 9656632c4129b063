#pragma once
// One forward complex FFT size planned once (FFTW, single precision, unnormalised), and the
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

// w[i] = 0.5 - 0.5 cos(2 pi i / n), i = 0 .. n - 1, in 32-bit float.
std::vector<float> periodic_hann(std::size_t n);

}  // namespace analysis
