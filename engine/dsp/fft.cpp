/*
 * Ties FFTW plans and aligned memory to object lifetimes. Fft binds one plan to its own buffer,
 * while FftPlan keeps just the plan and runs it on a caller's FftBuffer. Both constructors make
 * the planner thread-safe before they plan.
 */
#include "engine/dsp/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace dsp {

void thread_safe_fft_planner() {
  static std::once_flag once;
  std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

unsigned fft_plan_flags() noexcept {
  // FFTW_MEASURE, or wisdom from timing, would let the plan change from run to run.
  return FFTW_ESTIMATE;
}

Fft::Fft(std::size_t n, bool inverse) : n_(n == 0 ? 1 : n) {
  thread_safe_fft_planner();
  auto* cx = fftwf_alloc_complex(n_);
  if (cx == nullptr) throw std::bad_alloc();
  buf_ = reinterpret_cast<std::complex<float>*>(cx);
  plan_ = fftwf_plan_dft_1d(static_cast<int>(n_), cx, cx, inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                            fft_plan_flags());
  // A constructor that throws gets no destructor call, so the buffer has to be freed here.
  if (plan_ == nullptr) {
    fftwf_free(cx);
    throw std::bad_alloc();
  }
}

Fft::~Fft() {
  fftwf_destroy_plan(plan_);
  fftwf_free(buf_);
}

void Fft::run() noexcept { fftwf_execute(plan_); }

FftPlan::FftPlan(std::size_t n, bool inverse) : n_(n == 0 ? 1 : n) {
  thread_safe_fft_planner();
  // Scratch memory for planning only. The plan outlives it because run() names its own array,
  // which must again be in place and have the same alignment.
  auto* cx = fftwf_alloc_complex(n_);
  if (cx == nullptr) throw std::bad_alloc();
  plan_ = fftwf_plan_dft_1d(static_cast<int>(n_), cx, cx, inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                            fft_plan_flags());
  fftwf_free(cx);
  if (plan_ == nullptr) throw std::bad_alloc();
}

FftPlan::~FftPlan() { fftwf_destroy_plan(plan_); }

void FftPlan::run(std::complex<float>* data) const noexcept {
  auto* cx = reinterpret_cast<fftwf_complex*>(data);
  fftwf_execute_dft(plan_, cx, cx);
}

FftBuffer::FftBuffer(std::size_t n) : n_(n == 0 ? 1 : n) {
  auto* cx = fftwf_alloc_complex(n_);
  if (cx == nullptr) throw std::bad_alloc();
  data_ = reinterpret_cast<std::complex<float>*>(cx);
  std::fill(data_, data_ + n_, std::complex<float>());
}

FftBuffer::~FftBuffer() { fftwf_free(data_); }

}  // namespace dsp
