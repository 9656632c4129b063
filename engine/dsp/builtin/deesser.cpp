#include "engine/dsp/builtin/deesser.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::builtin {

Deesser::Deesser() : traces_(2, 2) {}

void Deesser::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Deesser::set_params(const ParamMap& params) noexcept {
  const float f = fx::read(params, "freq", 6000.0f);
  // Two Butterworth sections in series make a Linkwitz-Riley pair.
  for (auto& ch : split_) {
    ch[0].set(BiquadKind::LowPass, rate_, f, 0.707f, 0.0f);
    ch[1].set(BiquadKind::LowPass, rate_, f, 0.707f, 0.0f);
    ch[2].set(BiquadKind::HighPass, rate_, f, 0.707f, 0.0f);
    ch[3].set(BiquadKind::HighPass, rate_, f, 0.707f, 0.0f);
  }
  threshold_ = fx::read(params, "threshold_db", -30.0f);
  amount_ = fx::read(params, "amount_db", 8.0f);
}

void Deesser::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const float attack = fx::env_coef(0.0005f, rate_);
  const float release = fx::env_coef(0.04f, rate_);
  tap::Ring& raw_in = traces_.tap->ring(2);
  tap::Ring& raw_out = traces_.tap->ring(3);
  for (std::size_t i = 0; i < n; ++i) {
    const float xl = left[i];
    const float xr = right[i];
    auto& l = split_[0];
    auto& r = split_[1];
    const float low_l = l[1].step(l[0].step(xl));
    const float low_r = r[1].step(r[0].step(xr));
    const float high_l = l[3].step(l[2].step(xl));
    const float high_r = r[3].step(r[2].step(xr));
    const float d = dsp::fmaxf(std::fabs(high_l), std::fabs(high_r));
    env_ = d + (d > env_ ? attack : release) * (env_ - d);
    const float over = fx::level_db(env_) - threshold_;
    // Every decibel over the threshold comes off (an unlimited ratio), up to the amount.
    const float target = dsp::fminf(dsp::fmaxf(over, 0.0f), amount_);
    gr_ = target + 0.995f * (gr_ - target);
    const float g = fx::db_to_gain(-gr_);
    raw_in.write((xl + xr) * 0.5f);
    // The band turned down is the input minus the low band: with g = 1 the output is the
    // input sample for sample.
    const float ol = low_l + (xl - low_l) * g;
    const float orr = low_r + (xr - low_r) * g;
    left[i] = ol;
    right[i] = orr;
    raw_out.write((ol + orr) * 0.5f);
    traces_.push(0, gr_);
    traces_.push(1, env_);
  }
  for (auto& ch : split_) {
    for (Biquad& s : ch) {
      s.s1 = flush(s.s1);
      s.s2 = flush(s.s2);
    }
  }
  env_ = flush(env_);
  gr_ = flush(gr_);
  traces_.tap->set_bin(0, gr_);
  traces_.tap->set_bin(1, fx::level_db(env_));
}

void Deesser::reset() noexcept {
  env_ = 0.0f;
  gr_ = 0.0f;
  for (auto& ch : split_) {
    for (Biquad& s : ch) s.clear();
  }
}

}  // namespace dsp::builtin
