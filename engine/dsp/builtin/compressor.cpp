/*
 * Computes a gain reduction in dB from the louder of two detector channels, smooths it and applies
 * it equally to left and right. set_params turns settings into coefficients with the rate that
 * prepare stored, so prepare has to run first and a rate change needs set_params again. process
 * carries the envelope and the key filters' memory from block to block; reset clears both and
 * leaves the settings alone.
 */
#include "engine/dsp/builtin/compressor.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/vector_math.h"

namespace dsp::builtin {

// Four traces and no raw rings; process feeds them by index.
Compressor::Compressor() : traces_(4, 0) {}

void Compressor::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Compressor::set_params(const ParamMap& params) noexcept {
  threshold_ = fx::read(params, "threshold_db", -18.0f);
  // A ratio of at least 1 keeps the slope in process between 0 and 1, so the reduction cannot turn
  // negative and become a boost.
  ratio_ = dsp::fmaxf(fx::read(params, "ratio", 3.0f), 1.0f);
  knee_ = fx::read(params, "knee_db", 6.0f);
  // The 0.01 ms floor keeps the coefficient below 1; a negative time would give one above 1 and
  // the envelope would run away. At 48000 Hz, 10 ms gives exp(-1/480), about 0.998.
  attack_ = fx::env_coef(dsp::fmaxf(fx::read(params, "attack_ms", 10.0f), 0.01f) * 0.001f, rate_);
  release_ = fx::env_coef(dsp::fmaxf(fx::read(params, "release_ms", 120.0f), 0.01f) * 0.001f, rate_);
  makeup_ = fx::db_to_gain(fx::read(params, "makeup_db", 0.0f));
  mix_ = fx::read(params, "mix", 1.0f);
  range_ = dsp::fmaxf(fx::read(params, "range_db", 60.0f), 0.0f);
  const float key_hz = fx::read(params, "key_hpf_hz", 20.0f);
  // The default of 20 Hz lies under this limit, so the detector is unfiltered unless the cutoff is
  // raised.
  key_filter_ = key_hz > 20.5f;
  for (Biquad& s : key_hp_) s.set(BiquadKind::HighPass, rate_, key_hz, 0.707f, 0.0f);
  key_listen_ = fx::read_switch(params, "key_listen", false);
}

void Compressor::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const fx::Key key = fx::key_of(ctx, n);
  // The share of each dB over the threshold that is taken off: ratio 3 gives 2/3, so 12 dB over
  // becomes 8 dB of reduction.
  const float slope = 1.0f - 1.0f / ratio_;
  // Settings and the envelope in locals: the buffers might alias members, which the compiler
  // would otherwise reload after every store.
  const float threshold = threshold_, knee = knee_, range = range_, attack = attack_, release = release_;
  const float makeup = makeup_, mix = mix_;
  const bool key_filter = key_filter_, key_listen = key_listen_;
  float env = env_;
  // Chunks in three passes: the detector's level in dB (independent per sample), the
  // envelope (the one recursion), then the gain. Each trace still gets its values in order.
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> over, kls, krs, in_peak, key_level, reduction, out_peak;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    // The detector signal is saved before the last pass overwrites left and right, since key
    // listen plays it back from there.
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      float kl = key ? key.left[i] : left[i];
      float kr = key ? key.right[i] : right[i];
      if (key_filter) {
        kl = key_hp_[0].step(kl);
        kr = key_hp_[1].step(kr);
      }
      kls[j] = kl;
      krs[j] = kr;
    }
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      in_peak[j] = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
      // One peak detector for both channels, before any gain.
      const float d = dsp::fmaxf(std::fabs(kls[j]), std::fabs(krs[j]));
      key_level[j] = key ? d : 0.0f;
      over[j] = fx::level_db(d) - threshold;
    }
    for (std::size_t j = 0; j < len; ++j) {
      const float o = over[j];
      float r;
      // The quadratic meets both straight parts without a step. With knee 6 and slope 2/3 it gives
      // 0 at 3 dB under, 0.5 at the threshold and 2 at 3 dB over, equal to slope * 3. Testing knee
      // first also avoids dividing by zero.
      if (knee > 0.0f && 2.0f * std::fabs(o) <= knee) {
        const float t = o + knee / 2.0f;
        r = slope * t * t / (2.0f * knee);
      } else {
        r = o > 0.0f ? slope * o : 0.0f;
      }
      r = dsp::fminf(r, range);
      // The coefficient is the share of the old distance that remains, so larger is slower; attack
      // applies while the reduction grows, release while it falls.
      env = r + (r > env ? attack : release) * (env - r);
      reduction[j] = env;
    }
    // 10^(-env / 20) as one exponential, four samples at a time; key listen applies no gain.
    std::array<float, kChunk> gain;
    if (!key_listen) {
      // Rounds up to whole groups of four, 61 to 64 for example. kChunk is itself a multiple of
      // four, so this stays inside the arrays, and the zero fill gives the spare lanes defined
      // input.
      const std::size_t whole = (len + 3) & ~std::size_t{3};
      std::fill(reduction.begin() + static_cast<std::ptrdiff_t>(len),
                reduction.begin() + static_cast<std::ptrdiff_t>(whole), 0.0f);
      for (std::size_t j = 0; j < whole; j += 4)
        vec::store(gain.data() + j, vec::exp(vec::load(reduction.data() + j) * -0.11512925f) * makeup);
    }
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float xl = left[i];
      const float xr = right[i];
      float ol, or_;
      // gain is not filled in this case and must not be read; mix and make-up have no effect
      // either.
      if (key_listen) {
        ol = kls[j];
        or_ = krs[j];
      } else {
        const float g = gain[j];
        // The dry share carries no make-up gain.
        ol = (1.0f - mix) * xl + mix * (xl * g);
        or_ = (1.0f - mix) * xr + mix * (xr * g);
      }
      left[i] = ol;
      right[i] = or_;
      out_peak[j] = dsp::fmaxf(std::fabs(ol), std::fabs(or_));
    }
    traces_.push_run(0, in_peak.data(), len);
    traces_.push_run(3, key_level.data(), len);
    traces_.push_run(2, reduction.data(), len);
    traces_.push_run(1, out_peak.data(), len);
  }
  env_ = env;
  // The filter memory goes through flush once per block, after the last step.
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
