#include "engine/dsp/more/transient.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"

namespace dsp::more {

Transient::Transient() : traces_(3, 0) {
  // The gain trace records the latest value of each interval, not the largest.
  traces_.traces[2].reset = -std::numeric_limits<float>::infinity();
}

void Transient::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Transient::set_params(const ParamMap& params) noexcept {
  attack_db_ = fx::read(params, "attack_db", 0.0f);
  sustain_db_ = fx::read(params, "sustain_db", 0.0f);
}

void Transient::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const float c03 = fx::env_coef(0.0003f, rate_);
  const float c18 = fx::env_coef(0.018f, rate_);
  const float c60 = fx::env_coef(0.06f, rate_);
  const float c450 = fx::env_coef(0.45f, rate_);
  const float c2 = fx::env_coef(0.002f, rate_);
  // Envelopes and gain in locals (stores into the buffers could alias members); the three
  // envelopes' levels in the lanes of one vector, each lane level_db's arithmetic; the traces
  // fed once per chunk.
  float fast = fast_, slow = slow_, sustain_env = sustain_, gain = gain_;
  const float attack_amount = attack_db_, sustain_amount = sustain_db_;
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> in_trace, out_trace, gain_trace;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float x = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
      fast = x + (x > fast ? c03 : c60) * (fast - x);
      slow = x + (x > slow ? c18 : c60) * (slow - x);
      sustain_env = x + (x > sustain_env ? c03 : c450) * (sustain_env - x);
      const Frame env = {fast, slow, sustain_env, 1.0f};
      const Frame floored = env > splat(1e-9f) ? env : splat(1e-9f);
      const Frame db = 20.0f * (fast_log2(floored) * 0.301029996f);
      const float fast_db = db[0];
      const float slow_db = db[1];
      const float sustain_db = db[2];
      // A full amount needs a 9 dB lead: the onset when the fast envelope leads the slow one,
      // the tail when the signal has fallen below the slowly released sustain envelope.
      const float attack = std::clamp((fast_db - slow_db) / 9.0f, 0.0f, 1.0f);
      const float sustain = std::clamp((sustain_db - fast_db) / 9.0f, 0.0f, 1.0f);
      const float target = attack * attack_amount + sustain * sustain_amount;
      gain = target + c2 * (gain - target);
      const float g = fast_exp(gain * 0.11512925f);  // 10^(gain / 20)
      left[i] *= g;
      right[i] *= g;
      in_trace[j] = x;
      out_trace[j] = x * g;
      gain_trace[j] = gain;
    }
    traces_.push_run(0, in_trace.data(), len);
    traces_.push_run(1, out_trace.data(), len);
    traces_.push_run(2, gain_trace.data(), len);
  }
  fast_ = fast;
  slow_ = slow;
  sustain_ = sustain_env;
  gain_ = gain;
  fast_ = flush(fast_);
  slow_ = flush(slow_);
  sustain_ = flush(sustain_);
  gain_ = flush(gain_);
  traces_.tap->set_bin(0, gain_);
}

void Transient::reset() noexcept { fast_ = slow_ = sustain_ = gain_ = 0.0f; }

}  // namespace dsp::more
