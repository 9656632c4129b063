#include "engine/dsp/tap/loudness.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/k_weighting.h"
#include "engine/dsp/true_peak_filter.h"

namespace dsp::tap {

namespace {
float to_lufs(double mean_power) {
  return mean_power <= 1e-12 ? -120.0f : float(-0.691 + 10.0 * std::log10(mean_power));
}
}  // namespace

Loudness::Loudness() noexcept {
  // The file measurement's filter, its taps reversed for the newest-first history.
  static_assert(kPhases == k_true_peak_phases && kTaps == k_true_peak_taps);
  const TruePeakTaps& fir = true_peak_taps();
  for (int k = 0; k < kTaps; ++k) {
    const int j = kTaps - 1 - k;
    fir01_[k] = Frame{fir[0][j], fir[0][j], fir[1][j], fir[1][j]};
    fir23_[k] = Frame{fir[2][j], fir[2][j], fir[3][j], fir[3][j]};
  }
}

void Loudness::prepare(float sample_rate) noexcept {
  sample_rate_ = sample_rate;
  // The standard's own K-weighting rather than a cookbook shelf at its corner: the cookbook
  // curve reads about 0.26 LU low near 1 kHz, and the meters must agree with the loudness
  // that export measures.
  const std::array<Biquad, 2> k = k_weighting(sample_rate);
  for (int i = 0; i < 2; ++i) {
    k_weight_[i] = StereoBiquad{};
    k_weight_[i].design(k[i]);
  }
  block_len_ = std::max<std::uint32_t>(std::uint32_t(0.1 * double(std::max(sample_rate, 0.0f))), 1);
}

void Loudness::reset() noexcept {
  for (StereoBiquad& b : k_weight_) b.clear();
  hist_ = {};
  hist_pos_ = 0;
  powers_ = {};
  block_sum_ = 0.0;
  ring_pos_ = 0;
  filled_ = 0;
  in_block_ = 0;
  momentary_ = -120.0f;
  short_term_ = -120.0f;
  peak_hold_ = 0.0f;
  peak_max_ = 0.0f;
}

Frame Loudness::true_peak() const noexcept {
  // This runs per sample while a limited signal sits at its peak.
  // Two phases per vector: each lane sums its phase's products in tap order, as one phase
  // at a time would.
  const Frame* newest_first = hist_.data() + hist_pos_;
  Frame acc01 = {};
  Frame acc23 = {};
  for (int k = 0; k < kTaps; ++k) {
    acc01 += fir01_[k] * newest_first[k];
    acc23 += fir23_[k] * newest_first[k];
  }
  const Frame a = frame_abs(acc01);
  const Frame b = frame_abs(acc23);
  float tp[2] = {0.0f, 0.0f};
  for (int c = 0; c < 2; ++c) {
    tp[c] = std::max(tp[c], a[c]);
    tp[c] = std::max(tp[c], a[2 + c]);
    tp[c] = std::max(tp[c], b[c]);
    tp[c] = std::max(tp[c], b[2 + c]);
  }
  return frame(tp[0], tp[1]);
}

void Loudness::push(float l, float r) noexcept {
  const Frame k = k_weight_[1].step(k_weight_[0].step(frame(l, r)));
  const float kl = k[0];
  const float kr = k[1];
  block_sum_ += double(kl) * kl + double(kr) * kr;
  if (++in_block_ >= block_len_) {
    powers_[ring_pos_] = block_sum_ / double(in_block_);
    ring_pos_ = (ring_pos_ + 1) % kBlocks;
    filled_ = std::min<std::uint64_t>(filled_ + 1, kBlocks);
    block_sum_ = 0.0;
    in_block_ = 0;
    double sum = 0.0;
    for (std::uint64_t i = 1; i <= filled_; ++i) {
      sum += powers_[(ring_pos_ + kBlocks - i) % kBlocks];
      if (i == std::min<std::uint64_t>(filled_, 4)) momentary_ = to_lufs(sum / double(i));
    }
    short_term_ = to_lufs(sum / double(filled_));
  }

  hist_pos_ = hist_pos_ == 0 ? kTaps - 1 : hist_pos_ - 1;
  hist_[hist_pos_] = hist_[hist_pos_ + kTaps] = Frame{l, r, l, r};
  Frame most = {};
  for (int k = 0; k < kTaps; ++k) {
    const Frame a = frame_abs(hist_[hist_pos_ + k]);
    most = a > most ? a : most;
  }
  const float largest[2] = {most[0], most[1]};
  // The interpolated peak stays near the largest sample, so below 0.6 of the held peaks it
  // could not raise them. Left is taken first, then right against the updated holds.
  const auto needs = [this](float v) { return v >= 0.6f * peak_hold_ || v >= 0.6f * peak_max_; };
  if (needs(largest[0]) || needs(largest[1])) {
    const Frame tp = true_peak();
    for (int c = 0; c < 2; ++c) {
      if (needs(largest[c])) {
        peak_hold_ = std::max(peak_hold_, tp[c]);
        peak_max_ = std::max(peak_max_, tp[c]);
      }
    }
  }
}

void Loudness::push_run(const float* l, const float* r, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) push(l[i], r[i]);
}

void Loudness::release_hold(std::uint32_t frames) noexcept {
  peak_hold_ *= std::pow(10.0f, -float(frames) / sample_rate_);
}

}  // namespace dsp::tap
