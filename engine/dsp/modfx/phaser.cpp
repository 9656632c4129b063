#include "engine/dsp/modfx/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/flush.h"

namespace dsp::modfx {

namespace {

double frac(double x) noexcept { return x - std::floor(x); }

}  // namespace

Phaser::Phaser() : traces_(2, 0) {
  depth_.set_target(0.7f);
  feedback_.set_target(0.3f);
  center_.set_target(800.0f);
  spread_.set_target(0.25f);
  mix_.set_target(0.5f);
  for (Smoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->set = false;
}

void Phaser::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (Smoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->set_time(0.02f, rate_);
  traces_.set_sample_rate(rate_);
  reset();
}

void Phaser::set_params(const ParamMap& params) noexcept {
  // Rounded halves away from zero, negatives to 0, then 2..12.
  const float stages_in = fx::read(params, "stages", 6.0f);
  const float rounded = stages_in > 0.0f ? std::round(stages_in) : 0.0f;
  const unsigned stages =
      static_cast<unsigned>(std::clamp(std::isnan(rounded) ? 6.0f : rounded, 2.0f, 12.0f));
  if (stages != count_) {
    prev_count_ = count_;
    count_ = stages;
    fade_ = 1.0f;
  }
  rate_hz_ = fx::read(params, "rate_hz", 0.4f);
  sync_ = fx::read(params, "sync", 0.0f);
  depth_.set_target(fx::read(params, "depth", 0.7f));
  feedback_.set_target(fx::read(params, "feedback", 0.3f));
  center_.set_target(fx::read(params, "center_hz", 800.0f));
  spread_.set_target(fx::read(params, "spread", 90.0f) / 360.0f);
  mix_.set_target(fx::read(params, "mix", 0.5f));
}

void Phaser::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const Clock::Block clk = clock_.block(ctx, n, rate_, rate_hz_, sync_);
  const float fade_step = 1.0f / (0.01f * rate_);
  const float top = 0.45f * rate_;
  float last_freq = 0.0f;
  float* io[2] = {left.data(), right.data()};
  for (std::size_t i = 0; i < n; ++i) {
    const float depth = depth_.next();
    const float feedback = feedback_.next();
    const float center = center_.next();
    const float spread = spread_.next();
    const float mix = mix_.next();
    fade_ = std::fmax(fade_ - fade_step, 0.0f);
    const double phi = clk.start + clk.step * static_cast<double>(i);
    const float xl = left[i];
    const float xr = right[i];
    for (int c = 0; c < 2; ++c) {
      const double p = frac(phi + static_cast<double>(spread) * c);
      // -cos(2 pi p) is sin(2 pi p - pi / 2); single precision is ample for a sweep.
      const float lfo = -std::cos(2.0f * std::numbers::pi_v<float> * static_cast<float>(p));
      const float f = std::clamp(center * std::exp2(depth * 2.5f * lfo), 20.0f, top);
      if (c == 0) last_freq = f;
      const float t = std::tan(std::numbers::pi_v<float> * f / rate_);
      const float a = (t - 1.0f) / (t + 1.0f);
      Channel& ch = ch_[c];
      const float x = io[c][i];
      float u = x + feedback * ch.feedback;
      float at_count = 0.0f;
      float at_prev = 0.0f;
      for (unsigned k = 0; k < static_cast<unsigned>(kStages); ++k) {
        Stage& s = ch.stages[k];
        const float y = a * u + s.x - a * s.y;
        s.x = settle(u);
        s.y = settle(y);
        u = y;
        if (k + 1 == count_) at_count = y;
        if (k + 1 == prev_count_) at_prev = y;
      }
      const float wet = (1.0f - fade_) * at_count + fade_ * at_prev;
      ch.feedback = settle(wet);
      io[c][i] = (1.0f - mix) * x + mix * wet;
    }
    traces_.push(0, std::fmax(std::fabs(xl), std::fabs(xr)));
    traces_.push(1, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
  }
  traces_.tap->set_bin(0, static_cast<float>(clock_.phase));
  traces_.tap->set_bin(1, clk.rate_hz);
  traces_.tap->set_bin(2, last_freq);
}

void Phaser::reset() noexcept {
  fade_ = 0.0f;
  clock_ = Clock{};
  ch_ = {};
  for (Smoother* s : {&depth_, &feedback_, &center_, &spread_, &mix_}) s->snap();
}

}  // namespace dsp::modfx
