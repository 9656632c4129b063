#include "engine/dsp/builtin/compressor.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::builtin {

Compressor::Compressor() : traces_(4, 0) {}

void Compressor::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Compressor::set_params(const ParamMap& params) noexcept {
  threshold_ = fx::read(params, "threshold_db", -18.0f);
  ratio_ = dsp::fmaxf(fx::read(params, "ratio", 3.0f), 1.0f);
  knee_ = fx::read(params, "knee_db", 6.0f);
  attack_ = fx::env_coef(dsp::fmaxf(fx::read(params, "attack_ms", 10.0f), 0.01f) * 0.001f, rate_);
  release_ = fx::env_coef(dsp::fmaxf(fx::read(params, "release_ms", 120.0f), 0.01f) * 0.001f, rate_);
  makeup_ = fx::db_to_gain(fx::read(params, "makeup_db", 0.0f));
  mix_ = fx::read(params, "mix", 1.0f);
  range_ = dsp::fmaxf(fx::read(params, "range_db", 60.0f), 0.0f);
  const float key_hz = fx::read(params, "key_hpf_hz", 20.0f);
  key_filter_ = key_hz > 20.5f;
  for (Biquad& s : key_hp_) s.set(BiquadKind::HighPass, rate_, key_hz, 0.707f, 0.0f);
  key_listen_ = fx::read_switch(params, "key_listen", false);
}

void Compressor::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const fx::Key key = fx::key_of(ctx, n);
  const float slope = 1.0f - 1.0f / ratio_;
  for (std::size_t i = 0; i < n; ++i) {
    const float xl = left[i];
    const float xr = right[i];
    float kl = key ? key.left[i] : xl;
    float kr = key ? key.right[i] : xr;
    if (key_filter_) {
      kl = key_hp_[0].step(kl);
      kr = key_hp_[1].step(kr);
    }
    traces_.push(0, dsp::fmaxf(std::fabs(xl), std::fabs(xr)));
    // One peak detector for both channels, before any gain.
    const float d = dsp::fmaxf(std::fabs(kl), std::fabs(kr));
    traces_.push(3, key ? d : 0.0f);
    const float over = fx::level_db(d) - threshold_;
    float r;
    if (knee_ > 0.0f && 2.0f * std::fabs(over) <= knee_) {
      const float t = over + knee_ / 2.0f;
      r = slope * t * t / (2.0f * knee_);
    } else {
      r = over > 0.0f ? slope * over : 0.0f;
    }
    r = dsp::fminf(r, range_);
    env_ = r + (r > env_ ? attack_ : release_) * (env_ - r);
    float ol, or_;
    if (key_listen_) {
      ol = kl;
      or_ = kr;
    } else {
      // 10^(-env / 20) as one exponential.
      const float g = fast_exp(env_ * -0.11512925f) * makeup_;
      // The dry share carries no make-up gain.
      ol = (1.0f - mix_) * xl + mix_ * (xl * g);
      or_ = (1.0f - mix_) * xr + mix_ * (xr * g);
    }
    left[i] = ol;
    right[i] = or_;
    traces_.push(1, dsp::fmaxf(std::fabs(ol), std::fabs(or_)));
    traces_.push(2, env_);
  }
  for (Biquad& s : key_hp_) {
    s.s1 = flush(s.s1);
    s.s2 = flush(s.s2);
  }
  traces_.tap->set_bin(0, env_);
  traces_.tap->set_bin(1, key ? 1.0f : 0.0f);
}

void Compressor::reset() noexcept {
  env_ = 0.0f;
  for (Biquad& s : key_hp_) s.clear();
}

}  // namespace dsp::builtin
