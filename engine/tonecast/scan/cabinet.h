#pragma once
// The trained cabinet's causal FIR over a training segment and its gradient. Long cabinets
// (tens of taps and more) go by transform: the taps' spectrum is made once per step and read
// by every slot, each slot with its own transforms; short ones by the network's direct FIR
// gradient. Segments may be of any length up to the one the cabinet was set for.

#include <complex>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace dsp {
class Fft;
}

namespace tonecast::neural::train {

// One slot's transforms and the spectrum of its last forward input; reused step after step.
struct CabWork {
  CabWork();
  ~CabWork();
  CabWork(CabWork&&) noexcept;
  CabWork& operator=(CabWork&&) noexcept;
  std::unique_ptr<dsp::Fft> fwd, inv;
};

class Cabinet {
 public:
  // Segments of up to `longest` samples; the taps are read again by every `set`.
  Cabinet(std::size_t taps, std::size_t longest);
  ~Cabinet();
  Cabinet(const Cabinet&) = delete;
  Cabinet& operator=(const Cabinet&) = delete;

  void set(std::span<const float> taps);

  // out[n] = sum over j of taps[j] pre[n - j] (zero before the segment).
  void fir(CabWork& work, std::span<const float> pre, std::span<float> out) const;
  // For out = fir(pre): adds each tap's gradient into `dtaps` and writes the gradient with
  // respect to `pre` into `dpre`, given `dout`.
  void backward(CabWork& work, std::span<const float> pre, std::span<const float> dout,
                std::span<float> dtaps, std::span<float> dpre) const;

 private:
  bool direct() const noexcept;
  std::vector<float> taps_;
  std::size_t n_ = 0;  // transform size; 0: direct sums
  std::vector<std::complex<float>> spectrum_;
  std::unique_ptr<dsp::Fft> plan_;
};

}  // namespace tonecast::neural::train
