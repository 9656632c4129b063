#include "engine/dsp/classic/buscomp.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/classic/curve.h"
#include "engine/dsp/classic/snap.h"
#include "engine/dsp/minmax.h"

namespace dsp::classic {

BusComp::BusComp() : traces_(4, 0) {}

void BusComp::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (Glide* g : {&threshold_, &slope_, &makeup_, &mix_}) g->set_time(0.02f, rate_);
  auto_fast_release_ = fx::env_coef(0.1f, rate_);
  auto_slow_release_ = fx::env_coef(1.2f, rate_);
  auto_slow_attack_ = fx::env_coef(0.4f, rate_);
  hpf_hz_ = 0.0f;  // the next set_params designs the detector filter for this rate
  traces_.set_sample_rate(rate_);
  primed_ = false;
}

void BusComp::set_params(const ParamMap& params) noexcept {
  threshold_.target = fx::read(params, "threshold_db", -10.0f);
  const auto ratio = static_cast<float>(snap("buscomp", "ratio", fx::read(params, "ratio", 4.0f)));
  slope_.target = 1.0f - 1.0f / ratio;
  makeup_.target = fx::db_to_gain(fx::read(params, "makeup_db", 0.0f));
  mix_.target = std::clamp(fx::read(params, "mix", 1.0f), 0.0f, 1.0f);
  const auto attack_ms =
      static_cast<float>(snap("buscomp", "attack_ms", fx::read(params, "attack_ms", 10.0f)));
  attack_ = ms_coef(attack_ms, rate_);
  const auto release_s =
      static_cast<float>(snap("buscomp", "release_s", fx::read(params, "release_s", 0.6f)));
  release_ = ms_coef(1000.0f * release_s, rate_);
  const bool was_auto = auto_;
  auto_ = fx::read(params, "auto_release", 1.0f) > 0.5f;
  if (was_auto && !auto_) fast_ = dsp::fmaxf(fast_, slow_);
  const float hpf = fx::read(params, "sc_hpf_hz", 20.0f);
  if (!(std::fabs(hpf - hpf_hz_) <= 0.001f)) {
    hpf_hz_ = hpf;
    hpf_on_ = hpf > 20.5f;
    for (Biquad& b : key_hpf_) b.set(BiquadKind::HighPass, rate_, hpf, 0.7070f, 0.0f);
  }
  if (!primed_) {
    for (Glide* g : {&threshold_, &slope_, &makeup_, &mix_}) g->snap();
    primed_ = true;
  }
}

void BusComp::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const fx::Key key = fx::key_of(ctx, n);
  for (std::size_t i = 0; i < n; ++i) {
    const float threshold = threshold_.next();
    const float slope = slope_.next();
    const float makeup = makeup_.next();
    const float mix = mix_.next();
    const float l = left[i];
    const float r = right[i];
    traces_.push(0, dsp::fmaxf(std::fabs(l), std::fabs(r)));
    float dl = key ? key.left[i] : l;
    float dr = key ? key.right[i] : r;
    // The filters always run so their state is current when switched in.
    const float fl = key_hpf_[0].step(dl);
    const float fr = key_hpf_[1].step(dr);
    if (hpf_on_) {
      dl = fl;
      dr = fr;
    }
    const float d = dsp::fmaxf(std::fabs(dl), std::fabs(dr));
    traces_.push(3, key ? d : 0.0f);
    const float g = knee_reduction(fx::level_db(d) - threshold, slope, 3.0f);
    float reduction;
    if (auto_) {
      fast_ = g + (fast_ - g) * (g > fast_ ? attack_ : auto_fast_release_);
      if (fast_ < 1e-6f) fast_ = 0.0f;
      slow_ = g + (slow_ - g) * (g > slow_ ? auto_slow_attack_ : auto_slow_release_);
      if (slow_ < 1e-6f) slow_ = 0.0f;
      reduction = dsp::fmaxf(fast_, slow_);
    } else {
      fast_ = g + (fast_ - g) * (g > fast_ ? attack_ : release_);
      if (fast_ < 1e-6f) fast_ = 0.0f;
      slow_ = dsp::fminf(slow_, fast_);
      reduction = fast_;
    }
    const float gain = makeup * fx::db_to_gain(-reduction);
    left[i] = l + mix * (l * gain - l);
    right[i] = r + mix * (r * gain - r);
    traces_.push(1, dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i])));
    traces_.push(2, reduction);
  }
  for (Biquad& b : key_hpf_) b.settle();
  traces_.tap->set_bin(0, auto_ ? dsp::fmaxf(fast_, slow_) : fast_);
  traces_.tap->set_bin(1, key ? 1.0f : 0.0f);
  traces_.tap->set_bin(2, auto_ ? slow_ : 0.0f);
}

void BusComp::reset() noexcept {
  fast_ = slow_ = 0.0f;
  for (Biquad& b : key_hpf_) b.clear();
}

}  // namespace dsp::classic
