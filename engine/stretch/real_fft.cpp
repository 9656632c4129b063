#include "engine/stretch/real_fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace stretch {

namespace {

// The planner is process-wide; making it thread-safe lets renders on several command
// threads plan at the same time (the call only installs a lock, so repeating it elsewhere
// is harmless).
void thread_safe_planner() {
  static std::once_flag once;
  std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

}  // namespace

float* alloc_real(std::size_t n) {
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
  thread_safe_planner();
  float* r = alloc_real(n_);
  Cf* c = alloc_complex(bins());
  auto* fc = reinterpret_cast<fftwf_complex*>(c);
  fwd_ = fftwf_plan_dft_r2c_1d(static_cast<int>(n_), r, fc, FFTW_MEASURE);
  inv_ = fftwf_plan_dft_c2r_1d(static_cast<int>(n_), fc, r, FFTW_MEASURE);
  free_buffer(r);
  free_buffer(c);
  if (fwd_ == nullptr || inv_ == nullptr) {
    if (fwd_ != nullptr) fftwf_destroy_plan(fwd_);
    if (inv_ != nullptr) fftwf_destroy_plan(inv_);
    throw std::bad_alloc();
  }
}

RealFft::~RealFft() {
  fftwf_destroy_plan(fwd_);
  fftwf_destroy_plan(inv_);
}

void RealFft::forward(float* in, Cf* out) const noexcept {
  fftwf_execute_dft_r2c(fwd_, in, reinterpret_cast<fftwf_complex*>(out));
}

void RealFft::inverse(Cf* in, float* out) const noexcept {
  fftwf_execute_dft_c2r(inv_, reinterpret_cast<fftwf_complex*>(in), out);
}

}  // namespace stretch
