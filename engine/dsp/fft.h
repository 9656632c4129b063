#pragma once
// One complex FFT size planned once (FFTW, single precision, unnormalised, in place).
// Construction and destruction plan or free under FFTW's thread-safe planner, so any thread
// may plan while others do; run() may be called from any one thread at a time.

#include <complex>
#include <cstddef>

struct fftwf_plan_s;

namespace dsp {

// FFTW's planner flags, the one place every plan takes them from: chosen by operation count,
// never by timing, so one input gives the same bits in every run and on every machine with the
// same instruction set. The plan may use the processor's vector codelets, so the last bits may
// differ between processors (below -120 dB of full scale).
unsigned fft_plan_flags() noexcept;

class Fft {
 public:
  // Throws std::bad_alloc when FFTW cannot allocate or plan. `inverse` plans the backward
  // transform (also unnormalised).
  explicit Fft(std::size_t n, bool inverse = false);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  // size() complex values, as 2 × size() floats (re, im interleaved) or as complex numbers.
  float* data() noexcept { return reinterpret_cast<float*>(buf_); }
  std::complex<float>* cdata() noexcept { return buf_; }
  std::size_t size() const noexcept { return n_; }
  void run() noexcept;

 private:
  std::size_t n_;
  std::complex<float>* buf_ = nullptr;
  fftwf_plan_s* plan_ = nullptr;
};

// One complex FFT size planned once and run in place on buffers of that size from `FftBuffer`;
// several threads may run one plan at once, each on a buffer of its own.
class FftPlan {
 public:
  // Throws std::bad_alloc when FFTW cannot plan; `inverse` as for Fft.
  explicit FftPlan(std::size_t n, bool inverse = false);
  ~FftPlan();
  FftPlan(const FftPlan&) = delete;
  FftPlan& operator=(const FftPlan&) = delete;

  std::size_t size() const noexcept { return n_; }
  // `data` holds size() values and comes from an FftBuffer (FFTW's alignment).
  void run(std::complex<float>* data) const noexcept;

 private:
  std::size_t n_;
  fftwf_plan_s* plan_ = nullptr;
};

// `n` complex values, zeroed, in FFTW's own memory (the alignment a shared plan runs on).
class FftBuffer {
 public:
  // Throws std::bad_alloc when the memory cannot be had.
  explicit FftBuffer(std::size_t n);
  ~FftBuffer();
  FftBuffer(const FftBuffer&) = delete;
  FftBuffer& operator=(const FftBuffer&) = delete;

  std::complex<float>* data() noexcept { return data_; }
  std::size_t size() const noexcept { return n_; }

 private:
  std::size_t n_;
  std::complex<float>* data_ = nullptr;
};

// Makes FFTW's planner safe to call from several threads; done once, before any plan.
void thread_safe_fft_planner();

}  // namespace dsp
