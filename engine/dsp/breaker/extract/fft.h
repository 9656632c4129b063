#pragma once
// One complex transform size planned once (FFTW, single precision, unscaled, in place) for the
// kit extraction's spectra. Planning runs under FFTW's thread-safe planner, so the job thread
// may plan while other threads do; run() belongs to one thread at a time.

#include <complex>
#include <cstddef>

struct fftwf_plan_s;

namespace dsp::breaker::extract {

class Fft {
 public:
  // Throws std::bad_alloc when FFTW cannot allocate or plan.
  Fft(std::size_t n, bool inverse);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  std::complex<float>* data() noexcept { return buf_; }
  std::size_t size() const noexcept { return n_; }
  void run() noexcept;

 private:
  std::size_t n_;
  std::complex<float>* buf_ = nullptr;
  fftwf_plan_s* plan_ = nullptr;
};

}  // namespace dsp::breaker::extract
