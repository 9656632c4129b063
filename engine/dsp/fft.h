#pragma once
// One complex FFT size planned once (FFTW, single precision, unnormalised, in place).
// Construction and destruction plan or free under FFTW's thread-safe planner, so any thread
// may plan while others do; run() may be called from any one thread at a time.

#include <complex>
#include <cstddef>

struct fftwf_plan_s;

namespace dsp {

// How a transform is planned. `baseline`: FFTW's portable codelets chosen by its operation
// count, never by timing, so one input gives the same bits on every processor and in every
// run; every sound path (devices, exports, bounces, analysis) plans this way. `wide`: may use
// the processor's SIMD codelets (some with fused multiply-adds), so the bits follow the
// processor; only offline jobs that fit, learn or analyse and store their result may.
enum class Planning { baseline, wide };

// FFTW's planner flags for `planning`: the one place every plan takes them from.
unsigned fft_plan_flags(Planning planning = Planning::baseline) noexcept;

class Fft {
 public:
  // Throws std::bad_alloc when FFTW cannot allocate or plan. `inverse` plans the backward
  // transform (also unnormalised).
  explicit Fft(std::size_t n, bool inverse = false, Planning planning = Planning::baseline);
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

// Makes FFTW's planner safe to call from several threads; done once, before any plan.
void thread_safe_fft_planner();

}  // namespace dsp
