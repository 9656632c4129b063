/*
 * Turns the newest stretch of an audio ring into one-sided dB magnitudes. The constructor builds
 * the window, the buffers and an in-place FFTW plan once; each run copies the ring into frame_,
 * windows it into work_, executes the plan and overwrites bins_. The plan is bound to work_, so
 * that buffer must stay in place as long as the plan is used.
 */
#include "engine/dsp/tap/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <new>
#include <numbers>

#include "engine/dsp/fft.h"
#include "engine/dsp/tap/fx_tap.h"

namespace dsp::tap {

Spectrum::Spectrum(std::size_t n) {
  const std::size_t len = n <= 1 ? 1 : std::bit_ceil(n);
  window_.resize(len);
  for (std::size_t i = 0; i < len; ++i) {
    window_[i] = float(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(len)));
  }
  frame_.resize(len);
  bins_.assign(len / 2, -140.0f);
  // Panels of several windows may make analysers at once.
  thread_safe_fft_planner();
  work_ = reinterpret_cast<float*>(fftwf_alloc_complex(len));
  if (work_ == nullptr) throw std::bad_alloc();
  auto* cx = reinterpret_cast<fftwf_complex*>(work_);
  plan_ = fftwf_plan_dft_1d(int(len), cx, cx, FFTW_FORWARD, fft_plan_flags());
  // The destructor does not run when a constructor throws, so the buffer is freed here.
  if (plan_ == nullptr) {
    fftwf_free(work_);
    throw std::bad_alloc();
  }
}

Spectrum::~Spectrum() {
  fftwf_destroy_plan(plan_);
  fftwf_free(work_);
}

void Spectrum::run(const Ring& ring) {
  const std::size_t len = window_.size();
  read_ring_into(ring, len, frame_);
  for (std::size_t i = 0; i < len; ++i) {
    work_[2 * i] = frame_[i] * window_[i];
    work_[2 * i + 1] = 0.0f;
  }
  fftwf_execute(plan_);
  // 2 / N for the one-sided spectrum, times 2 for the Hann window's gain of one half.
  const float scale = 4.0f / float(len);
  // The Nyquist bin is left out. The floor of 1e-7 gives 20 * log10(1e-7) = -140 dB and keeps zero
  // out of the logarithm.
  for (std::size_t i = 0; i < bins_.size(); ++i) {
    const float mag = scale * std::hypot(work_[2 * i], work_[2 * i + 1]);
    bins_[i] = 20.0f * std::log10(std::max(mag, 1e-7f));
  }
}

}  // namespace dsp::tap
