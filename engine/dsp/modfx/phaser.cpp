#include "engine/dsp/modfx/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fast_exp.h"
#include "engine/dsp/fast_trig.h"
#include "engine/dsp/stereo_biquad.h"
#include "engine/dsp/vector_math.h"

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
    std::array<float, kChunk> depth, center, spread, feedback, mix, fade, in_peak, out_peak;
    for (std::size_t j = 0; j < len; ++j) {
      depth[j] = depth_.next();
      feedback[j] = feedback_.next();
      center[j] = center_.next();
      spread[j] = spread_.next();
      mix[j] = mix_.next();
      fade_ = std::max(fade_ - fade_step, 0.0f);
      fade[j] = fade_;
    }
    // The oscillator's phases, then the sweep four frames at a time in vectors: each lane
    // computes what the per-frame arithmetic did, the exponential through vec::exp. The
    // tail past len repeats the last frame, so whole vectors stay defined.
    const std::size_t whole = (len + 3) & ~std::size_t{3};
    std::array<float, kChunk> phase_l, phase_r, freq_l, coef_l, coef_r;
    for (std::size_t j = 0; j < len; ++j) {
      const double phi = clk.start + clk.step * static_cast<double>(chunk + j);
      phase_l[j] = static_cast<float>(frac(phi));
      phase_r[j] = static_cast<float>(frac(phi + static_cast<double>(spread[j])));
    }
    for (std::size_t j = len; j < whole; ++j) {
      phase_l[j] = phase_l[len - 1];
      phase_r[j] = phase_r[len - 1];
      depth[j] = depth[len - 1];
      center[j] = center[len - 1];
    }
    const Frame lowest = splat(20.0f), highest = splat(top);
    for (std::size_t j = 0; j < whole; j += 4) {
      const Frame c = vec::load(center.data() + j);
      const Frame d = vec::load(depth.data() + j) * 2.5f;
      const auto sweep = [&](Frame p) noexcept {
        // -cos(2 pi p) is sin(2 pi p - pi / 2); single precision is ample for a sweep.
        const Frame lfo = -fast_cos_turns(p);
        Frame f = c * vec::exp(d * lfo * 0.693147181f);
        f = f < lowest ? lowest : f;
        return f > highest ? highest : f;
      };
      const auto coefficient = [&](Frame f) noexcept {
        const Frame t = fast_tan(f * pi_over_rate);
        return (t - 1.0f) / (t + 1.0f);
      };
      const Frame fl = sweep(vec::load(phase_l.data() + j));
      const Frame fr = sweep(vec::load(phase_r.data() + j));
      vec::store(freq_l.data() + j, fl);
      vec::store(coef_l.data() + j, coefficient(fl));
      vec::store(coef_r.data() + j, coefficient(fr));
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
      in_peak[j] = frame_peak(x);
      out_peak[j] = frame_peak(out);
    }
    traces_.push_run(0, in_peak.data(), len);
    traces_.push_run(1, out_peak.data(), len);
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
