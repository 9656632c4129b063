#include "engine/tonecast/scan/cabinet.h"

#include <algorithm>

#include "engine/dsp/fft.h"
#include "engine/nam/amp_net.h"

namespace tonecast::neural::train {
namespace {

constexpr std::size_t k_direct_taps = 64;

}  // namespace

CabWork::CabWork() = default;
CabWork::~CabWork() = default;
CabWork::CabWork(CabWork&&) noexcept = default;
CabWork& CabWork::operator=(CabWork&&) noexcept = default;

Cabinet::Cabinet(std::size_t taps, std::size_t longest) : taps_(taps, 0.0f) {
  if (taps < k_direct_taps) return;
  // No wrap-around for the convolution nor for either correlation of the gradient.
  n_ = 1;
  while (n_ < longest + taps) n_ <<= 1;
  plan_ = std::make_unique<dsp::Fft>(n_);
  spectrum_.resize(n_);
}

Cabinet::~Cabinet() = default;

bool Cabinet::direct() const noexcept { return n_ == 0; }

void Cabinet::set(std::span<const float> taps) {
  std::copy(taps.begin(), taps.begin() + std::ptrdiff_t(std::min(taps.size(), taps_.size())), taps_.begin());
  if (direct()) return;
  auto* c = plan_->cdata();
  // The inverse transform is unnormalised: the scale goes into the taps' spectrum once.
  const float scale = 1.0f / float(n_);
  for (std::size_t i = 0; i < n_; ++i) c[i] = {i < taps_.size() ? taps_[i] * scale : 0.0f, 0.0f};
  plan_->run();
  std::copy(c, c + n_, spectrum_.begin());
}

void Cabinet::fir(CabWork& work, std::span<const float> pre, std::span<float> out) const {
  const std::size_t T = out.size();
  if (direct()) {
    for (std::size_t n = 0; n < T; ++n) {
      float s = 0;
      const std::size_t top = std::min(taps_.size(), n + 1);
      for (std::size_t j = 0; j < top; ++j) s += taps_[j] * pre[n - j];
      out[n] = s;
    }
    return;
  }
  if (!work.fwd) {
    work.fwd = std::make_unique<dsp::Fft>(n_);
    work.inv = std::make_unique<dsp::Fft>(n_, true);
  }
  auto* x = work.fwd->cdata();
  for (std::size_t i = 0; i < n_; ++i) x[i] = {i < T ? pre[i] : 0.0f, 0.0f};
  work.fwd->run();
  auto* y = work.inv->cdata();
  for (std::size_t k = 0; k < n_; ++k) y[k] = x[k] * spectrum_[k];
  work.inv->run();
  for (std::size_t n = 0; n < T; ++n) out[n] = y[n].real();
}

void Cabinet::backward(CabWork& work, std::span<const float> pre, std::span<const float> dout,
                       std::span<float> dtaps, std::span<float> dpre) const {
  const std::size_t T = dout.size();
  if (direct() || T == 0) {
    tonecast::neural::net::fir_backward(taps_, pre.first(T), dout, dtaps, dpre);
    return;
  }
  if (!work.fwd) {
    work.fwd = std::make_unique<dsp::Fft>(n_);
    work.inv = std::make_unique<dsp::Fft>(n_, true);
  }
  // Both gradients are correlations with the output gradient d: dpre = d ⋆ taps and
  // dtaps = d ⋆ pre. One transform of pre + i·d gives both spectra (the two real signals are
  // told apart by conjugate symmetry), and as both results are real, one inverse transform
  // carries dpre in its real part and dtaps in its imaginary part.
  auto* z = work.fwd->cdata();
  for (std::size_t i = 0; i < n_; ++i) z[i] = {i < T ? pre[i] : 0.0f, i < T ? dout[i] : 0.0f};
  work.fwd->run();
  auto* r = work.inv->cdata();
  const std::complex<float> half_i(0.0f, -0.5f);
  const float scale = 1.0f / float(n_);
  for (std::size_t k = 0; k < n_; ++k) {
    const std::complex<float> a = z[k], b = std::conj(z[(n_ - k) & (n_ - 1)]);
    const std::complex<float> P = 0.5f * (a + b);    // the spectrum of pre
    const std::complex<float> D = half_i * (a - b);  // the spectrum of d
    // spectrum_ carries 1/n already; the pre correlation takes it here.
    r[k] = D * std::conj(spectrum_[k]) + std::complex<float>(0.0f, 1.0f) * D * std::conj(P) * scale;
  }
  work.inv->run();
  for (std::size_t i = 0; i < T; ++i) dpre[i] = r[i].real();
  for (std::size_t j = 0; j < std::min(taps_.size(), T); ++j) dtaps[j] += r[j].imag();
}

}  // namespace tonecast::neural::train
