/*
 * Ties an FFTW buffer to the in-place plan made for it: the constructor allocates and then plans,
 * run transforms whatever data() holds, and the destructor releases both.
 */
#include "engine/dsp/breaker/extract/fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace dsp::breaker::extract {

Fft::Fft(std::size_t n, bool inverse) : n_(n == 0 ? 1 : n) {
  // The planner is process-wide and other modules plan from other threads.
  static std::once_flag once;
  std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
  auto* cx = fftwf_alloc_complex(n_);
  if (cx == nullptr) throw std::bad_alloc();
  buf_ = reinterpret_cast<std::complex<float>*>(cx);
  plan_ =
      fftwf_plan_dft_1d(static_cast<int>(n_), cx, cx, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
  if (plan_ == nullptr) {
    // No destructor runs after a throwing constructor, so the buffer is freed here.
    fftwf_free(cx);
    throw std::bad_alloc();
  }
}

Fft::~Fft() {
  fftwf_destroy_plan(plan_);
  fftwf_free(buf_);
}

void Fft::run() noexcept { fftwf_execute(plan_); }

}  // namespace dsp::breaker::extract
