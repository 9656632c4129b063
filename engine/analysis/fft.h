#pragma once
// One complex FFT size planned once (FFTW, single precision, unnormalised), and the
// periodic Hann window the measurements share. Construction and destruction plan or free
// under FFTW's thread-safe planner; run() may be called from any one thread at a time.

#include <complex>
#include <cstddef>
#include <vector>

#include "engine/dsp/fft.h"

struct fftwf_plan_s;

namespace analysis {

using dsp::Fft;

using Cf = std::complex<float>;

// Buffers from FFTW's aligned allocator, so any of them can go through a plan. Throw
// std::bad_alloc when FFTW cannot allocate.
float* alloc_real(std::size_t n);
Cf* alloc_complex(std::size_t n);
void free_buffer(void* p) noexcept;

// A std::vector allocator over those buffers, so spectra and frames can live in vectors.
template <class T>
struct FftAllocator {
  using value_type = T;
  FftAllocator() = default;
  template <class U>
  FftAllocator(const FftAllocator<U>&) noexcept {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t) noexcept { free_buffer(p); }
  template <class U>
  bool operator==(const FftAllocator<U>&) const noexcept {
    return true;
  }
};
template <>
inline float* FftAllocator<float>::allocate(std::size_t n) {
  return alloc_real(n);
}
template <>
inline Cf* FftAllocator<Cf>::allocate(std::size_t n) {
  return alloc_complex(n);
}
using RealVec = std::vector<float, FftAllocator<float>>;
using CplxVec = std::vector<Cf, FftAllocator<Cf>>;

// One real transform size planned once and unnormalised. forward() takes the n samples in
// samples() to the n / 2 + 1 complex bins in bins() (re, im interleaved); backward() takes
// bins() (which it overwrites) back to samples(), n times the signal. The overloads with
// buffers run the same plans on any buffers from alloc_* or the vectors above. Same threads
// rule as Fft.
class RealFft {
 public:
  // Throws std::bad_alloc when FFTW cannot allocate or plan.
  explicit RealFft(std::size_t n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  float* samples() noexcept { return samples_; }
  float* bins() noexcept { return bins_; }
  std::size_t size() const noexcept { return n_; }
  std::size_t bin_count() const noexcept { return n_ / 2 + 1; }
  void forward() noexcept;
  void backward() noexcept;
  // in: n reals, out: n / 2 + 1 bins.
  void forward(float* in, Cf* out) const noexcept;
  // in: n / 2 + 1 bins (overwritten), out: n reals.
  void backward(Cf* in, float* out) const noexcept;

 private:
  std::size_t n_;
  float* samples_ = nullptr;
  float* bins_ = nullptr;
  fftwf_plan_s* forward_ = nullptr;
  fftwf_plan_s* backward_ = nullptr;
};

// w[i] = 0.5 - 0.5 cos(2 pi i / n), i = 0 .. n - 1, in 32-bit float.
std::vector<float> periodic_hann(std::size_t n);

}  // namespace analysis
