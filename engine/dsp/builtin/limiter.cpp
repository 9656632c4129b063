#include "engine/dsp/builtin/limiter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/minmax.h"

namespace dsp::builtin {

Limiter::Limiter() : traces_(3, 0) {
  std::array<std::array<float, kTaps>, 3> rows{};
  for (int k = 1; k <= 3; ++k) {
    const double a = 5.0 + k / 4.0;
    for (int j = 0; j < kTaps; ++j) {
      const double t = std::numbers::pi * (j - a);
      rows[k - 1][j] = static_cast<float>(std::sin(t) / t * (0.5 + 0.5 * std::cos(t / 6.5)));
    }
  }
  for (int j = 0; j < kTaps; ++j) {
    interp01_[j] = Frame{rows[0][j], rows[0][j], rows[1][j], rows[1][j]};
    interp2_[j] = Frame{rows[2][j], rows[2][j], 0.0f, 0.0f};
  }
}

void Limiter::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  const float look = rate_ * 0.005f;
  look_ = look >= 1.0f ? static_cast<std::uint32_t>(dsp::fminf(look, 1.0e7f)) : 0;
  delay_l_.assign(look_, 0.0f);
  delay_r_.assign(look_, 0.0f);
  min_gain_.assign(look_ + 1, 1.0f);
  min_at_.assign(look_ + 1, 0);
  clear_window();
  traces_.set_sample_rate(rate_);
  meter_.prepare(rate_);
  meter_.reset();
}

void Limiter::set_params(const ParamMap& params) noexcept {
  in_gain_ = fx::db_to_gain(fx::read(params, "gain_db", 0.0f));
  ceiling_ = fx::db_to_gain(fx::read(params, "ceiling_db", -1.0f));
  release_ = fx::env_coef(dsp::fmaxf(fx::read(params, "release_ms", 120.0f), 0.01f) * 0.001f, rate_);
}

void Limiter::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  // Below 200 Hz there is no look-ahead at all: the block passes untouched, meters too.
  if (look_ == 0) return;
  const std::size_t n = std::min(left.size(), right.size());
  const float attack = fx::env_coef(0.0012f, rate_);
  // The meter traces of a run of samples, handed over together (the same points as one
  // push per sample).
  constexpr std::size_t k_run = 64;
  std::array<float, k_run> in_peak, out_peak, reduction, out_l, out_r;
  std::size_t in_run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float xl = left[i] * in_gain_;
    const float xr = right[i] * in_gain_;
    hist_[hist_pos_] = hist_[hist_pos_ + kTaps] = Frame{xl, xr, xl, xr};
    hist_pos_ = hist_pos_ + 1 == kTaps ? 0 : hist_pos_ + 1;
    const Frame* h = hist_.data() + hist_pos_;
    // The sample peaks and three interpolated points between history positions 5 and 6,
    // with 2% of margin for what the interpolation misses; both channels of two rows in
    // the lanes of one vector, each lane summing in tap order.
    float p = dsp::fmaxf(std::fabs(xl), std::fabs(xr));
    Frame s01 = {};
    Frame s2 = {};
    for (int j = 0; j < kTaps; ++j) {
      s01 += interp01_[j] * h[j];
      s2 += interp2_[j] * h[j];
    }
    p = dsp::fmaxf(p, 1.02f * frame_peak(s01));
    p = dsp::fmaxf(p, 1.02f * frame_peak(Frame{s01[2], s01[3], 0.0f, 0.0f}));
    p = dsp::fmaxf(p, 1.02f * frame_peak(s2));
    const float need = p > ceiling_ ? ceiling_ / p : 1.0f;
    // The lowest gain any sample inside the look-ahead window asks for: drop the queue's
    // entries that this one undercuts, add it, and drop the front once it left the window.
    const std::uint32_t cap = look_ + 1;
    while (min_size_ > 0) {
      // Indices below 2 cap, wrapped by a subtraction rather than a division.
      std::uint32_t back = min_head_ + min_size_ - 1;
      back = back >= cap ? back - cap : back;
      if (min_gain_[back] < need) break;
      --min_size_;
    }
    std::uint32_t slot = min_head_ + min_size_;
    slot = slot >= cap ? slot - cap : slot;
    min_gain_[slot] = need;
    min_at_[slot] = count_;
    ++min_size_;
    while (min_at_[min_head_] + look_ <= count_) {
      min_head_ = min_head_ + 1 == cap ? 0 : min_head_ + 1;
      --min_size_;
    }
    ++count_;
    const float m = dsp::fminf(min_gain_[min_head_], 1.0f);
    gain_ = m + (m < gain_ ? attack : release_) * (gain_ - m);
    const float dl = delay_l_[pos_];
    const float dr = delay_r_[pos_];
    delay_l_[pos_] = xl;
    delay_r_[pos_] = xr;
    pos_ = pos_ + 1 == look_ ? 0 : pos_ + 1;
    const float a = dsp::fminf(gain_, m);
    // The clamp guarantees the ceiling; the gain path keeps it from doing audible work.
    const float ol = std::clamp(dl * a, -ceiling_, ceiling_);
    const float orr = std::clamp(dr * a, -ceiling_, ceiling_);
    left[i] = ol;
    right[i] = orr;
    in_peak[in_run] = dsp::fmaxf(std::fabs(xl), std::fabs(xr));
    out_peak[in_run] = dsp::fmaxf(std::fabs(ol), std::fabs(orr));
    reduction[in_run] = a;
    out_l[in_run] = ol;
    out_r[in_run] = orr;
    if (++in_run == k_run || i + 1 == n) {
      meter_.push_run(out_l.data(), out_r.data(), in_run);
      // The gains turned into dB of reduction four at a time, each lane level_db's
      // arithmetic (the run's tail padded with unity gain).
      for (std::size_t k = in_run; k % 4 != 0; ++k) reduction[k] = 1.0f;
      for (std::size_t k = 0; k < in_run; k += 4) {
        Frame g;
        std::memcpy(&g, reduction.data() + k, sizeof g);
        g = g > splat(1e-9f) ? g : splat(1e-9f);
        const Frame db = -(20.0f * (fast_log2(g) * 0.301029996f));
        std::memcpy(reduction.data() + k, &db, sizeof db);
      }
      traces_.push_run(0, in_peak.data(), in_run);
      traces_.push_run(1, out_peak.data(), in_run);
      traces_.push_run(2, reduction.data(), in_run);
      in_run = 0;
    }
  }
  traces_.tap->set_bin(0, -fx::level_db(gain_));
  traces_.tap->set_bin(1, fx::level_db(meter_.peak_hold()));
  meter_.release_hold(static_cast<std::uint32_t>(n));
  traces_.tap->set_bin(2, meter_.momentary());
  traces_.tap->set_bin(3, meter_.short_term());
  traces_.tap->set_bin(4, fx::level_db(meter_.peak_max()));
}

void Limiter::reset() noexcept {
  std::fill(delay_l_.begin(), delay_l_.end(), 0.0f);
  std::fill(delay_r_.begin(), delay_r_.end(), 0.0f);
  clear_window();
  meter_.reset();
}

void Limiter::clear_window() noexcept {
  hist_.fill(Frame{});
  hist_pos_ = 0;
  min_head_ = 0;
  min_size_ = 0;
  count_ = 0;
  gain_ = 1.0f;
  pos_ = 0;
}

}  // namespace dsp::builtin
