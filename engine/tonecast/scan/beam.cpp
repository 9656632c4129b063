/*
 * Estimates stereo weights per bin from the whole excerpt, then uses them frame by frame to turn
 * the pair into one signal. beam sums each bin's cross power over the frames and has weights solve
 * the bins of a limited frequency range. plain_beam or masked_beam wraps the resulting Beam as a
 * per-frame operation, which apply runs between a forward and an inverse transform before
 * overlap-adding the blocks. The n given to apply has to equal the Beam's fft_len, because the
 * operations index bins by it.
 */
#include "engine/tonecast/scan/beam.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "engine/dsp/fft.h"
#include "engine/tonecast/scan/stereo.h"

namespace tonecast::stereo {

Beam beam(std::span<const float> left, std::span<const float> right, bool bass, float rate, float angle) {
  Beam b;
  b.fft_len = fft_size(rate);
  b.angle = angle;
  const std::size_t n = b.fft_len, half = n / 2;
  const float bw = rate / float(n);
  const std::size_t lo = std::max<std::size_t>(1, std::size_t(std::floor((bass ? 27.0f : 67.5f) / bw)));
  const std::size_t hi = std::min(std::size_t(std::floor((bass ? 5500.0f : 9900.0f) / bw)), half);
  const float cl = std::cos(angle), sr = std::sin(angle);
  // Plain steering is the default for bins outside lo to hi - 1: cos² + sin² = 1, so a source
  // panned at the angle passes with gain 1.
  b.left_weights.assign(half + 1, cl);
  b.right_weights.assign(half + 1, sr);
  if (hi <= lo) return b;
  const std::size_t len = std::min(left.size(), right.size());
  std::vector<Cov> cov(hi - lo, Cov{});
  std::vector<std::vector<Cell>> cells(frame_count(len, n, n / 2));
  const std::atomic<bool> never{false};
  stft_map(left.first(len), right.first(len), n, n / 2, never,
           [&cells, lo, hi](std::size_t j, const std::complex<float>* l, const std::complex<float>* r) {
             cells[j] = bin_cross_power(l, r, lo, hi);
           });
  // Summing here, in frame order, keeps the totals independent of the order in which the callbacks
  // ran.
  for (const auto& frame : cells)
    for (std::size_t k = 0; k < frame.size(); ++k)
      for (int q = 0; q < 3; ++q) cov[k][q] += frame[k][q];
  const Weights w = weights(cov, lo, bw, angle);
  for (std::size_t k = lo; k < hi; ++k) {
    b.left_weights[k] = w.bins[k - lo].first;
    b.right_weights[k] = w.bins[k - lo].second;
  }
  const float last_l = b.left_weights[hi - 1], last_r = b.right_weights[hi - 1];
  // Up to sixteen bins fade from the last solved weights to plain steering, t going from 1/17 to
  // 16/17, so the response has no step at hi.
  for (std::size_t k = hi; k < std::min(hi + 16, half + 1); ++k) {
    const float t = float(k - hi + 1) / 17.0f;
    b.left_weights[k] = (1 - t) * last_l + t * cl;
    b.right_weights[k] = (1 - t) * last_r + t * sr;
  }
  b.nulls = w.nulls;
  return b;
}

std::vector<float> apply(std::span<const float> left, std::span<const float> right, std::size_t n,
                         const SpectralOp& op) {
  const std::size_t len = std::min(left.size(), right.size());
  if (len < n) return mean_of_two(left, right, 0, len);
  // The padding puts the first sample under as many frames as later ones: with n = 1024, hop is
  // 256 and pad 768, and frames 0 to 3 all cover it.
  const std::size_t hop = n / 4, pad = n - hop, half = n / 2;
  std::vector<float> pl(pad + len + n, 0.0f), pr(pad + len + n, 0.0f);
  std::copy_n(left.begin(), len, pl.begin() + std::ptrdiff_t(pad));
  std::copy_n(right.begin(), len, pr.begin() + std::ptrdiff_t(pad));
  const std::size_t frames = frame_count(pl.size(), n, hop);
  std::vector<std::vector<float>> blocks(frames);
  const std::atomic<bool> never{false};
  stft_map(pl, pr, n, hop, never,
           [&](std::size_t j, const std::complex<float>* l, const std::complex<float>* r) {
             thread_local std::unique_ptr<dsp::Fft> inv;
             // Each calling thread keeps its own inverse transform, and each call writes only
             // blocks[j], so different frames share no output.
             if (!inv || inv->size() != n) inv = std::make_unique<dsp::Fft>(n, true);
             auto* y = inv->cdata();
             std::fill(y, y + n, std::complex<float>{});
             op(l, r, y);
             // The operation fills only bins 0 to n/2; the conjugate mirror supplies the rest, as
             // a real signal's spectrum needs.
             for (std::size_t k = 1; k < half; ++k) y[n - k] = std::conj(y[k]);
             inv->run();
             std::vector<float> block(n);
             for (std::size_t i = 0; i < n; ++i) block[i] = y[i].real();
             blocks[j] = std::move(block);
           });
  const std::vector<float> w = hann(n);
  std::vector<float> acc(pl.size(), 0.0f), norm(pl.size(), 0.0f);
  for (std::size_t j = 0; j < frames; ++j)
    for (std::size_t i = 0; i < n; ++i) {
      acc[j * hop + i] += blocks[j][i] * w[i] / float(n);
      norm[j * hop + i] += w[i] * w[i];
    }
  return floored_ratio(acc, norm, pad, 0, len);
}

// The returned operation holds a reference to the Beam, which must outlive it.
SpectralOp plain_beam(const Beam& b) {
  return [&b](const std::complex<float>* l, const std::complex<float>* r, std::complex<float>* out) {
    for (std::size_t k = 0; k <= b.fft_len / 2; ++k)
      out[k] = b.left_weights[k] * l[k] + b.right_weights[k] * r[k];
  };
}

std::vector<float> angle_mask(const std::complex<float>* l, const std::complex<float>* r, const Beam& b,
                              float width, float floor) {
  const std::size_t bins = b.fft_len / 2 + 1;
  std::vector<float> m(bins);
  for (std::size_t k = 0; k < bins; ++k) {
    // Magnitudes alone give an angle from 0 (left only) through π/4 (equal) to π/2 (right only);
    // phase plays no part.
    const float a = std::atan2(std::abs(r[k]), std::abs(l[k]));
    const float d = (a - b.angle) / width;
    m[k] = floor + (1 - floor) * std::exp(-d * d / 2);
  }
  return m;
}

SpectralOp masked_beam(const Beam& b, float width, float floor) {
  return [&b, width, floor](const std::complex<float>* l, const std::complex<float>* r,
                            std::complex<float>* out) {
    const auto m = angle_mask(l, r, b, width, floor);
    const std::size_t last = m.size() - 1;
    for (std::size_t k = 0; k <= last; ++k) {
      // The end bins stand in for their absent neighbours, so the three smoothing weights still
      // sum to 1.
      const float s = 0.25f * m[k == 0 ? 0 : k - 1] + 0.5f * m[k] + 0.25f * m[std::min(k + 1, last)];
      out[k] = (b.left_weights[k] * l[k] + b.right_weights[k] * r[k]) * s;
    }
  };
}

}  // namespace tonecast::stereo
