#pragma once
// One real-input FFT size planned once (FFTW, single precision, unnormalised): the forward
// transform gives bins 0 … n/2 of the plain DFT, the inverse takes those bins of a
// Hermitian spectrum and gives n real samples (n times the signal). The engines use these
// rather than complex transforms: the same spectra at half the work. Planning goes through
// FFTW's thread-safe planner; one object is used by one thread at a time.

#include <complex>
#include <cstddef>
#include <vector>

struct fftwf_plan_s;

namespace stretch {

using Cf = std::complex<float>;

// Buffers from FFTW's aligned allocator, so any of them can go through a plan.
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

class RealFft {
 public:
  // Throws std::bad_alloc when FFTW cannot plan.
  explicit RealFft(std::size_t n);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t size() const noexcept { return n_; }
  std::size_t bins() const noexcept { return n_ / 2 + 1; }
  // in: n reals, out: n/2 + 1 bins; both from alloc_*.
  void forward(float* in, Cf* out) const noexcept;
  // in: n/2 + 1 bins (overwritten), out: n reals.
  void inverse(Cf* in, float* out) const noexcept;

 private:
  std::size_t n_;
  fftwf_plan_s* fwd_ = nullptr;
  fftwf_plan_s* inv_ = nullptr;
};

}  // namespace stretch
