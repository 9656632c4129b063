/*
 * Wraps FFTW's single-precision buffers and real transforms, and computes the periodic Hann
 * window. RealFft allocates its own buffers, plans both directions on them and keeps the plans for
 * its lifetime; the overloads taking buffers run those plans on the caller's memory.
 */
#include "engine/analysis/fft.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

namespace analysis {

float* alloc_real(std::size_t n) {
  // Asking for one element when n is 0 means a null result can only be a failed allocation.
  float* p = fftwf_alloc_real(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

Cf* alloc_complex(std::size_t n) {
  fftwf_complex* p = fftwf_alloc_complex(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return reinterpret_cast<Cf*>(p);
}

void free_buffer(void* p) noexcept { fftwf_free(p); }

RealFft::RealFft(std::size_t n) : n_(n < 2 ? 2 : n) {
  dsp::thread_safe_fft_planner();
  samples_ = fftwf_alloc_real(n_);
  auto* cx = fftwf_alloc_complex(bin_count());
  bins_ = reinterpret_cast<float*>(cx);
  const int size = static_cast<int>(n_);
  const unsigned flags = dsp::fft_plan_flags();
  if (samples_ != nullptr && cx != nullptr) {
    forward_ = fftwf_plan_dft_r2c_1d(size, samples_, cx, flags);
    backward_ = fftwf_plan_dft_c2r_1d(size, cx, samples_, flags);
  }
  // The destructor does not run when a constructor throws, so everything obtained so far is
  // released here.
  if (forward_ == nullptr || backward_ == nullptr) {
    if (forward_ != nullptr) fftwf_destroy_plan(forward_);
    if (backward_ != nullptr) fftwf_destroy_plan(backward_);
    fftwf_free(samples_);
    fftwf_free(bins_);
    throw std::bad_alloc();
  }
}

RealFft::~RealFft() {
  fftwf_destroy_plan(forward_);
  fftwf_destroy_plan(backward_);
  fftwf_free(samples_);
  fftwf_free(bins_);
}

void RealFft::forward() noexcept { fftwf_execute(forward_); }
void RealFft::backward() noexcept { fftwf_execute(backward_); }

// FFTW requires the arrays to match the planned ones in size and alignment, and to stay separate.
void RealFft::forward(float* in, Cf* out) const noexcept {
  fftwf_execute_dft_r2c(forward_, in, reinterpret_cast<fftwf_complex*>(out));
}

void RealFft::backward(Cf* in, float* out) const noexcept {
  fftwf_execute_dft_c2r(backward_, reinterpret_cast<fftwf_complex*>(in), out);
}

std::vector<float> periodic_hann(std::size_t n) {
  std::vector<float> w(n);
  // Dividing by n, not n - 1, drops the closing zero: n = 4 gives 0, 0.5, 1, 0.5.
  const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(n == 0 ? 1 : n);
  for (std::size_t i = 0; i < n; ++i) w[i] = 0.5f - 0.5f * std::cos(step * static_cast<float>(i));
  return w;
}

}  // namespace analysis
