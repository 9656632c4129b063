#include "engine/dsp/modfx/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fast_exp.h"
#include "engine/dsp/fast_trig.h"
#include "engine/dsp/stereo_biquad.h"

namespace dsp::modfx {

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
  // Both channels run in the lanes of one vector; the stage states live in locals for the
  // block (members stepped beside the buffers would be reloaded every sample).
  std::array<Frame, kStages> sx, sy;
  for (std::size_t k = 0; k < kStages; ++k) {
    sx[k] = frame(ch_[0].stages[k].x, ch_[1].stages[k].x);
    sy[k] = frame(ch_[0].stages[k].y, ch_[1].stages[k].y);
  }
  Frame fb = frame(ch_[0].feedback, ch_[1].feedback);
  const Frame zero = {};
  const auto settle_frame = [zero](Frame v) noexcept {
    // As settle(): a magnitude below 1e-20 becomes exactly 0.
    return (v < 1e-20f && v > -1e-20f) ? zero : v;
  };
  const float pi_over_rate = std::numbers::pi_v<float> / rate_;
  // Chunks of 64 frames in two passes: first the sweep (glides, oscillator and all-pass
  // coefficient of every frame, independent from frame to frame, so they overlap), then the
  // stages, whose recursion is the only serial part.
  constexpr std::size_t kChunk = 64;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    std::array<float, kChunk> depth, center, spread, feedback, mix, fade;
    for (std::size_t j = 0; j < len; ++j) {
      depth[j] = depth_.next();
      feedback[j] = feedback_.next();
      center[j] = center_.next();
      spread[j] = spread_.next();
      mix[j] = mix_.next();
      fade_ = std::max(fade_ - fade_step, 0.0f);
      fade[j] = fade_;
    }
    // Without calls or branches, so the compiler runs it four frames at a time.
    std::array<float, kChunk> freq_l, coef_l, coef_r;
    for (std::size_t j = 0; j < len; ++j) {
      const double phi = clk.start + clk.step * static_cast<double>(chunk + j);
      const auto sweep = [&](double p) noexcept {
        // -cos(2 pi p) is sin(2 pi p - pi / 2); single precision is ample for a sweep.
        const float lfo = -fast_cos_turns(static_cast<float>(p));
        return std::clamp(center[j] * fast_exp2(depth[j] * 2.5f * lfo), 20.0f, top);
      };
      const auto coefficient = [&](float f) noexcept {
        const float t = fast_tan(f * pi_over_rate);
        return (t - 1.0f) / (t + 1.0f);
      };
      const float fl = sweep(frac(phi));
      const float fr = sweep(frac(phi + static_cast<double>(spread[j])));
      freq_l[j] = fl;
      coef_l[j] = coefficient(fl);
      coef_r[j] = coefficient(fr);
    }
    last_freq = freq_l[len - 1];
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const Frame av = frame(coef_l[j], coef_r[j]);
      const Frame x = frame(left[i], right[i]);
      Frame u = x + feedback[j] * fb;
      Frame at_count = zero;
      Frame at_prev = zero;
      for (std::size_t k = 0; k < kStages; ++k) {
        const Frame y = (sx[k] - av * sy[k]) + av * u;
        sx[k] = settle_frame(u);
        sy[k] = settle_frame(y);
        u = y;
        if (k + 1 == count_) at_count = y;
        if (k + 1 == prev_count_) at_prev = y;
      }
      const Frame wet = (1.0f - fade[j]) * at_count + fade[j] * at_prev;
      fb = settle_frame(wet);
      const Frame out = (1.0f - mix[j]) * x + mix[j] * wet;
      left[i] = out[0];
      right[i] = out[1];
      traces_.push(0, frame_peak(x));
      traces_.push(1, frame_peak(out));
    }
  }
  for (std::size_t k = 0; k < kStages; ++k) {
    for (int c = 0; c < 2; ++c) ch_[c].stages[k] = Stage{sx[k][c], sy[k][c]};
  }
  ch_[0].feedback = fb[0];
  ch_[1].feedback = fb[1];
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
