#include "engine/analysis/fft.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

namespace analysis {

namespace {
// FFTW's planner is shared by every user in the process (metering taps plan too); making it
// thread-safe once lets commands on several threads plan at the same time.
void thread_safe_planner() {
  static std::once_flag once;
  std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}
}  // namespace

Fft::Fft(std::size_t n, bool inverse) : n_(n == 0 ? 1 : n) {
  thread_safe_planner();
  auto* cx = fftwf_alloc_complex(n_);
  if (cx == nullptr) throw std::bad_alloc();
  buf_ = reinterpret_cast<float*>(cx);
  plan_ =
      fftwf_plan_dft_1d(static_cast<int>(n_), cx, cx, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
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

RealFft::RealFft(std::size_t n) : n_(n < 2 ? 2 : n) {
  thread_safe_planner();
  samples_ = fftwf_alloc_real(n_);
  auto* cx = fftwf_alloc_complex(n_ / 2 + 1);
  bins_ = reinterpret_cast<float*>(cx);
  const int size = static_cast<int>(n_);
  if (samples_ != nullptr && cx != nullptr) {
    forward_ = fftwf_plan_dft_r2c_1d(size, samples_, cx, FFTW_ESTIMATE);
    backward_ = fftwf_plan_dft_c2r_1d(size, cx, samples_, FFTW_ESTIMATE);
  }
  if (forward_ == nullptr || backward_ == nullptr) {
    if (forward_ != nullptr) fftwf_destroy_plan(forward_);
    if (backward_ != nullptr) fftwf_destroy_plan(backward_);
    fftwf_free(samples_);
    fftwf_free(bins_);
    throw std::bad_alloc();
  }
}

RealFft::~RealFft() {
  if (forward_ != nullptr) fftwf_destroy_plan(forward_);
  if (backward_ != nullptr) fftwf_destroy_plan(backward_);
  fftwf_free(samples_);
  fftwf_free(bins_);
}

void RealFft::forward() noexcept { fftwf_execute(forward_); }
void RealFft::backward() noexcept { fftwf_execute(backward_); }

std::vector<float> periodic_hann(std::size_t n) {
  std::vector<float> w(n);
  const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(n == 0 ? 1 : n);
  for (std::size_t i = 0; i < n; ++i) w[i] = 0.5f - 0.5f * std::cos(step * static_cast<float>(i));
  return w;
}

}  // namespace analysis
