/*
 * Derives one gain reduction in dB from the louder detector channel and applies it to both
 * channels, so the stereo image holds. prepare stores the rate and set_params turns it into
 * attack, release and filter coefficients, so a new rate needs prepare and then set_params before
 * process. process works on copies of the glides, filters and envelopes and writes them back at
 * the end, which carries them into the next block.
 */
#include "engine/dsp/classic/buscomp.h"

#include <algorithm>
#include <array>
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
  // Makes the next set_params jump the glides to their targets instead of ramping from old values.
  primed_ = false;
}

void BusComp::set_params(const ParamMap& params) noexcept {
  threshold_.target = fx::read(params, "threshold_db", -10.0f);
  const auto ratio = static_cast<float>(snap("buscomp", "ratio", fx::read(params, "ratio", 4.0f)));
  // Reduction per dB over the threshold: ratio 2 gives 0.5, 4 gives 0.75, 10 gives 0.9.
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
  // Automatic mode applies the larger envelope, manual mode only fast_. With fast_ at 1 dB and
  // slow_ at 4 dB, taking the maximum keeps the reduction at 4 dB through the switch.
  if (was_auto && !auto_) fast_ = dsp::fmaxf(fast_, slow_);
  const float hpf = fx::read(params, "sc_hpf_hz", 20.0f);
  // The negated <= also counts a NaN as a change, so a stored NaN cannot block a later redesign.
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
  // Glides, detector state and key filters in locals for the block (stores into the buffers
  // could alias members and make every sample reload them); traces fed per run.
  Glide threshold_g = threshold_, slope_g = slope_, makeup_g = makeup_, mix_g = mix_;
  std::array<Biquad, 2> hpf = key_hpf_;
  float fast = fast_, slow = slow_;
  const bool hpf_on = hpf_on_, automatic = auto_;
  const float attack = attack_, release = release_, fast_release = auto_fast_release_,
              slow_attack = auto_slow_attack_, slow_release = auto_slow_release_;
  constexpr std::size_t kRun = 64;
  std::array<std::array<float, kRun>, 4> runs;
  std::size_t in_run = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float threshold = threshold_g.next();
    const float slope = slope_g.next();
    const float makeup = makeup_g.next();
    const float mix = mix_g.next();
    const float l = left[i];
    const float r = right[i];
    runs[0][in_run] = dsp::fmaxf(std::fabs(l), std::fabs(r));
    float dl = key ? key.left[i] : l;
    float dr = key ? key.right[i] : r;
    // The filters always run so their state is current when switched in.
    const float fl = hpf[0].step(dl);
    const float fr = hpf[1].step(dr);
    if (hpf_on) {
      dl = fl;
      dr = fr;
    }
    const float d = dsp::fmaxf(std::fabs(dl), std::fabs(dr));
    runs[3][in_run] = key ? d : 0.0f;
    // With slope 0.75, a level 6 dB over the threshold asks for 4.5 dB; exactly at the threshold
    // the 3 dB knee already gives about 0.28 dB.
    const float g = knee_reduction(fx::level_db(d) - threshold, slope, 3.0f);
    float reduction;
    if (automatic) {
      fast = g + (fast - g) * (g > fast ? attack : fast_release);
      if (fast < 1e-6f) fast = 0.0f;
      slow = g + (slow - g) * (g > slow ? slow_attack : slow_release);
      if (slow < 1e-6f) slow = 0.0f;
      reduction = dsp::fmaxf(fast, slow);
    } else {
      fast = g + (fast - g) * (g > fast ? attack : release);
      if (fast < 1e-6f) fast = 0.0f;
      // Holding slow at or below fast means a switch to automatic mode starts from the same
      // reduction.
      slow = dsp::fminf(slow, fast);
      reduction = fast;
    }
    const float gain = makeup * fx::db_to_gain(-reduction);
    // Makeup is part of gain, so it reaches only the wet share; mix 0 leaves the input unchanged.
    left[i] = l + mix * (l * gain - l);
    right[i] = r + mix * (r * gain - r);
    runs[1][in_run] = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
    runs[2][in_run] = reduction;
    // The second condition pushes the partial last run: 100 samples go out as 64 and 36.
    if (++in_run == kRun || i + 1 == n) {
      for (std::size_t t = 0; t < 4; ++t) traces_.push_run(t, runs[t].data(), in_run);
      in_run = 0;
    }
  }
  threshold_ = threshold_g;
  slope_ = slope_g;
  makeup_ = makeup_g;
  mix_ = mix_g;
  key_hpf_ = hpf;
  fast_ = fast;
  slow_ = slow;
  for (Biquad& b : key_hpf_) b.settle();
  traces_.tap->set_bin(0, auto_ ? dsp::fmaxf(fast_, slow_) : fast_);
  traces_.tap->set_bin(1, key ? 1.0f : 0.0f);
  traces_.tap->set_bin(2, auto_ ? slow_ : 0.0f);
}

// Clears signal memory only; glides and coefficients stay, so processing can go on without another
// set_params.
void BusComp::reset() noexcept {
  fast_ = slow_ = 0.0f;
  for (Biquad& b : key_hpf_) b.clear();
}

}  // namespace dsp::classic
