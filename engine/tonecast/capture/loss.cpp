/*
 * Turns two signals into windowed power spectra, sums the powers into bands and averages a smooth
 * decibel distance over frames and resolutions. BandLoss::eval runs Stft::forward on both signals,
 * gathers the gradient per power value in work.dp and lets Stft::backward carry it to the samples.
 * backward reads the spectra that forward left in the same Spec, so forward has to come first.
 */
#include "engine/tonecast/capture/loss.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/fft.h"

namespace tonecast::neural::loss {

// Defined here because unique_ptr needs the complete dsp::Fft to destroy it, and the header only
// declares that class.
Spec::Spec() = default;
Spec::~Spec() = default;
Spec::Spec(Spec&&) noexcept = default;
Spec& Spec::operator=(Spec&&) noexcept = default;

Stft::Stft(std::size_t n, std::size_t hop, float rate) : n_(n), hop_(hop), window_(n) {
  for (std::size_t i = 0; i < n; ++i) window_[i] = 0.5f - 0.5f * std::cos(6.2831855f * float(i) / float(n));
  bands_ = feat::band_filters(rate / float(n), n);
}

void Stft::forward(std::span<const float> x, Spec& spec) const {
  const std::size_t bins = n_ / 2 + 1;
  // 1000 samples with n = 512 and hop = 128 give 488 / 128 + 1 = 4 frames; the last 104 samples go
  // unread.
  spec.frames = x.size() >= n_ ? (x.size() - n_) / hop_ + 1 : 0;
  spec.x.resize(spec.frames * bins);
  spec.p.resize(spec.frames * bins);
  if (spec.frames == 0) return;
  if (!spec.fwd || spec.fwd->size() != n_) spec.fwd = std::make_unique<dsp::Fft>(n_);
  for (std::size_t t = 0; t < spec.frames; ++t) {
    std::complex<float>* b = spec.fwd->cdata();
    for (std::size_t i = 0; i < n_; ++i) b[i] = {x[t * hop_ + i] * window_[i], 0.0f};
    spec.fwd->run();
    for (std::size_t k = 0; k < bins; ++k) {
      spec.x[t * bins + k] = b[k];
      spec.p[t * bins + k] = std::norm(b[k]);
    }
  }
}

void Stft::backward(Spec& spec, std::span<const float> dp, std::span<float> dx) const {
  const std::size_t bins = n_ / 2 + 1;
  if (spec.frames == 0) return;
  if (!spec.inv || spec.inv->size() != n_) spec.inv = std::make_unique<dsp::Fft>(n_, true);
  for (std::size_t t = 0; t < spec.frames; ++t) {
    const float* row = dp.data() + t * bins;
    if (std::all_of(row, row + bins, [](float v) { return v == 0.0f; })) continue;
    std::complex<float>* e = spec.inv->cdata();
    for (std::size_t k = 0; k < n_; ++k)
      e[k] = k < bins ? spec.x[t * bins + k] * row[k] : std::complex<float>{};
    spec.inv->run();
    // The 2 comes from differentiating |X|^2, not from mirrored bins, which stay zero because the
    // loss reads only bins 0 to n/2. Overlapping frames add up in dx.
    for (std::size_t i = 0; i < n_ && t * hop_ + i < dx.size(); ++i)
      dx[t * hop_ + i] += 2 * window_[i] * e[i].real();
  }
}

float BandLoss::eval(std::span<const float> out, std::span<const float> target, BandWork& work,
                     std::span<float> dy, float threshold, float weight) const {
  const std::size_t R = res.size();
  work.out.resize(R);
  work.target.resize(R);
  const std::size_t NB = hi - lo + 1;
  float total = 0;
  for (std::size_t r = 0; r < R; ++r) {
    const Stft& st = res[r];
    const std::size_t n = st.size(), bins = n / 2 + 1;
    Spec& so = work.out[r];
    Spec& sg = work.target[r];
    st.forward(out, so);
    st.forward(target, sg);
    const std::size_t frames = std::min(so.frames, sg.frames);
    work.dp.assign(so.frames * bins, 0.0f);
    std::vector<std::size_t> active;
    for (std::size_t t = 0; t < frames; ++t) {
      double sum = 0;
      for (std::size_t k = 0; k < bins; ++k) sum += sg.p[t * bins + k];
      // By Parseval, the doubled one-sided sum over n * n * 0.375 (the Hann window's mean square)
      // estimates the frame's mean square: a sine of amplitude 1 comes to about 0.5.
      if (2 * sum / (0.375 * double(n) * double(n)) > threshold) active.push_back(t);
    }
    // A resolution without active frames adds nothing, yet still counts in R.
    if (active.empty()) continue;
    const float Q = float(active.size());
    std::vector<float> d(NB), pout(NB);
    std::vector<bool> clamped(NB);
    float value = 0;
    for (const std::size_t t : active) {
      float tmax = -200;
      std::vector<float> T(NB), Y(NB);
      for (std::size_t b = lo; b <= hi; ++b) {
        double pt = 0, py = 0;
        for (const auto& [bin, w] : st.bands()[b]) {
          pt += double(w) * sg.p[t * bins + bin];
          py += double(w) * so.p[t * bins + bin];
        }
        const bool empty = st.bands()[b].empty();
        T[b - lo] = empty ? -120.0f : 4.3429446f * std::log(float(pt) + 1e-12f);
        Y[b - lo] = empty ? -120.0f : 4.3429446f * std::log(float(py) + 1e-12f);
        pout[b - lo] = float(py);
        tmax = std::max(tmax, T[b - lo]);
      }
      const float floor = tmax - 50;
      float sq = 0;
      for (std::size_t i = 0; i < NB; ++i) {
        // At or below the floor a small change of the output's level leaves the loss as it is, so
        // the band gets no gradient.
        clamped[i] = Y[i] <= floor;
        d[i] = std::max(Y[i], floor) - std::max(T[i], floor);
        sq += d[i] * d[i];
      }
      // An RMS difference of 1.2 dB with F = 0.5 gives sqrt(0.25 + 1.44) - 0.5 = 0.8; equal levels
      // give 0.
      const float root = std::sqrt(F * F + sq / float(NB));
      value += root - F;
      if (dy.empty()) continue;
      for (std::size_t i = 0; i < NB; ++i) {
        if (clamped[i]) continue;
        // `weight` enters the gradient but not the returned loss. This is the slope by decibel
        // difference; the loop below goes on to bin powers, where 4.3429446 is 10 / ln 10.
        const float g = weight / (float(R) * Q) * d[i] / (float(NB) * root);
        for (const auto& [bin, w] : st.bands()[lo + i])
          work.dp[t * bins + bin] += g * 4.3429446f * w / (pout[i] + 1e-12f);
      }
    }
    total += value / (float(R) * Q);
    if (!dy.empty()) st.backward(so, work.dp, dy);
  }
  return total;
}

}  // namespace tonecast::neural::loss
