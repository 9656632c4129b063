#include "engine/dsp/color/saturator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/builtin/saturation.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/vector_math.h"

namespace dsp::color::saturator {

namespace {

constexpr std::size_t kChunk = 32;     // tone glides step once per chunk
constexpr float kToneOff = 14.28048f;  // log2 19900 Hz: the high cut leaves the path
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// AC power of a 64-point sine of peak `amp` through curve `type`.
float ac_power(std::uint8_t type, float amp) noexcept {
  double sum = 0.0;
  double squares = 0.0;
  for (int i = 0; i < 64; ++i) {
    const float x = amp * static_cast<float>(std::sin(2.0 * std::numbers::pi * i / 64.0));
    const double y = builtin::saturator_shape(type, x);
    sum += y;
    squares += y * y;
  }
  const double mean = sum / 64.0;
  return static_cast<float>(std::max(squares / 64.0 - mean * mean, 1e-12));
}

// The curve on a Frame: the tanh curves (soft, tube preamp, tape) as in
// builtin::saturator_shape, through the vector tanh (one exponential for both channels, within
// a few float steps of the library's); the others as the shared curve set computes them.
Frame shape(std::uint8_t type, Frame x) noexcept {
  const Frame lo = splat(-12.0f), hi = splat(12.0f);
  switch (type) {
    case 0:
      return vec::tanh(x);
    case 4: {
      Frame c = x < lo ? lo : x;
      c = c > hi ? hi : c;
      return (vec::tanh(c + 0.3f) - 0.2913126f) / 0.9151371f;
    }
    case 6: {
      Frame c = x < lo ? lo : x;
      c = c > hi ? hi : c;
      const Frame c2 = c * c;
      return vec::tanh(c + 0.08f * c2 / (c2 + 1.0f));
    }
    default:
      return builtin::saturator_shape(type, x);
  }
}

}  // namespace

float comp(std::uint8_t type, bool auto_gain, float drive) noexcept {
  if (!auto_gain) return 1.0f / std::sqrt(drive);
  // The RMS of the input sines: 0.25 / sqrt 2 and 0.1 / sqrt 2.
  const float g1 = 0.17677669f / std::sqrt(ac_power(type, 0.25f * drive));
  const float g2 = 0.07071068f / std::sqrt(ac_power(type, 0.1f * drive));
  return std::clamp(std::sqrt(g1 * g2), 0.05f, 4.0f);
}

Saturator::Saturator() : traces_(0, 1), designed_{kNaN, kNaN, kNaN} {
  for (Smoother* s : {&drive_, &gain_, &mix_, &output_, &tilt_, &low_cut_, &tone_}) s->coef = 0.001f;
}

void Saturator::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  os_.set(factor_, rate_);
  for (Smoother* s : {&drive_, &gain_, &mix_, &output_}) s->set_time(0.015f, rate_);
  for (Smoother* s : {&tilt_, &low_cut_, &tone_}) s->set_time(0.02f, rate_ / static_cast<float>(kChunk));
  fade_step_ = 1.0f / (rate_ * 0.012f);
  design_mode();
  design_tone(true);
  traces_.set_sample_rate(rate_);
}

void Saturator::switch_mode(std::uint8_t mode, bool fade) noexcept {
  prev_mode_ = mode_;
  mode_ = mode;
  fade_ = fade ? 1.0f : 0.0f;
}

void Saturator::set_params(const ParamMap& params) noexcept {
  // The fallbacks of mode and auto_gain (soft, off) are those of maps stored before the
  // registry defaults (tube preamp, on) existed.
  const auto mode = static_cast<std::uint8_t>(fx::read_choice(params, "mode", 0, 0, 8));
  const bool auto_gain = fx::read_switch(params, "auto_gain", false);
  const float punish = fx::read_switch(params, "punish", false) ? 18.0f : 0.0f;
  const std::uint64_t factor = fx::read(params, "oversample", 0.0f) > 0.5f ? 4 : 2;
  const float drive_db = fx::read(params, "drive_db", 6.0f);
  const float mix = std::clamp(fx::read(params, "mix", 1.0f), 0.0f, 1.0f);
  const float output_db = fx::read(params, "output_db", 0.0f);
  const float tilt = fx::read(params, "tilt_db", 0.0f);
  const float low_cut = std::log2(dsp::fmaxf(fx::read(params, "low_cut_hz", 20.0f), 20.0f));
  const float tone = std::log2(std::clamp(fx::read(params, "tone_hz", 20000.0f), 100.0f, 22000.0f));

  const float drive = fx::db_to_gain(drive_db + punish);
  const bool had = has_params_;
  has_params_ = true;
  if (factor != factor_) {
    factor_ = factor;
    os_.set(factor_, rate_);
    designed_ = {kNaN, kNaN, kNaN};
    if (mode != mode_) switch_mode(mode, had);
    design_mode();
  } else if (mode != mode_) {
    switch_mode(mode, had);
    design_mode();
  } else if (!had) {
    design_mode();
  }

  drive_.set_target(drive);
  gain_.set_target(comp(mode_, auto_gain, drive));
  mix_.set_target(mix);
  output_.set_target(fx::db_to_gain(output_db));
  tilt_.set_target(tilt);
  low_cut_.set_target(low_cut);
  tone_.set_target(tone);
  if (!had) {
    for (Smoother* s : {&tilt_, &low_cut_, &tone_}) s->snap();
    design_tone(true);
  } else if (std::isnan(designed_[0])) {
    design_tone(true);
  }
}

void Saturator::design_mode() noexcept {
  const float r = rate_ * static_cast<float>(factor_);
  pre_f_ = de_f_ = bump_f_ = StereoBiquad{};
  if (mode_ == 5) {  // console: the lows hit the curve 5 dB hotter
    pre_f_.set(BiquadKind::LowShelf, r, 120.0f, 0.6f, 5.0f);
    de_f_.set(BiquadKind::LowShelf, r, 120.0f, 0.6f, -5.0f);
  } else if (mode_ == 6) {  // tape: emphasised highs and the head bump
    pre_f_.set(BiquadKind::HighShelf, r, 4000.0f, 0.6f, 5.0f);
    de_f_.set(BiquadKind::HighShelf, r, 4000.0f, 0.6f, -5.0f);
    bump_f_.set(BiquadKind::Peak, r, 75.0f, 1.1f, 1.5f);
  }
  // The asymmetric curves of modes 4..8 make DC; their blocker runs after decimation.
  const Frame s1 = dc_f_.s1;
  const Frame s2 = dc_f_.s2;
  dc_f_ = StereoBiquad{};
  if (mode_ >= 4) {
    dc_f_.set(BiquadKind::HighPass, rate_, 10.0f, 0.7072f, 0.0f);
    dc_f_.s1 = s1;
    dc_f_.s2 = s2;
  }
}

void Saturator::design_tone(bool forced) noexcept {
  const float tilt = tilt_.next();
  const float low = low_cut_.next();
  const float tone = tone_.next();
  if (!forced && std::fabs(tilt - designed_[0]) < 1e-5f && std::fabs(low - designed_[1]) < 1e-5f &&
      std::fabs(tone - designed_[2]) < 1e-5f)
    return;
  designed_ = {tilt, low, tone};
  const float r = rate_ * static_cast<float>(factor_);
  const float low_hz = std::exp2(low);
  low_cut_on_ = low_hz > 20.5f;
  const float pivot = dsp::fminf(700.0f, 0.49f * r);
  tone_f_.set(BiquadKind::LowPass, r, std::exp2(tone), 0.7072f, 0.0f);
  low_cut_f_.set(BiquadKind::HighPass, r, low_hz, 0.7072f, 0.0f);
  tilt_low_f_.set(BiquadKind::LowShelf, r, pivot, 0.5f, -tilt / 2.0f);
  tilt_high_f_.set(BiquadKind::HighShelf, r, pivot, 0.5f, tilt / 2.0f);
}

void Saturator::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  float peak_in = 0.0f;
  float peak_out = 0.0f;
  float peak_curve = 0.0f;
  float* io[2] = {left.data(), right.data()};
  tap::Ring& ring = traces_.tap->ring(0);
  const std::uint64_t factor = factor_;
  // Only the console and tape curves have emphasis, only tape the head bump.
  const bool emphasis = mode_ == 5 || mode_ == 6;
  const bool bump = mode_ == 6;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    design_tone(false);
    const bool tilt_on = std::fabs(designed_[0]) > 0.01f;
    const bool tone_on = designed_[2] < kToneOff;
    const bool low_on = low_cut_on_;
    const std::size_t end = std::min(n, chunk + kChunk);
    const std::size_t len = end - chunk;
    // The chunk runs stage by stage (up, curve, filters, down), each stage over all of its
    // sub-samples: a stage's recursions then overlap from one sub-sample to the next instead
    // of waiting on the whole chain, and every lane computes exactly what the sample-by-sample
    // order did. The sections live in locals for the chunk (members stepped beside the
    // buffers would be reloaded every sample, as the buffers might alias them).
    std::array<float, kChunk> drive, gain, mix, output, fade;
    for (std::size_t i = 0; i < len; ++i) {
      drive[i] = drive_.next();
      gain[i] = gain_.next();
      mix[i] = mix_.next();
      output[i] = output_.next();
      fade[i] = fade_;
      if (fade_ > 0.0f) fade_ = std::max(fade_ - fade_step_, 0.0f);
    }
    std::array<Frame, kChunk> in;
    for (std::size_t i = 0; i < len; ++i) {
      in[i] = frame(io[0][chunk + i], io[1][chunk + i]);
      peak_in = std::max(peak_in, frame_peak(in[i]));
    }
    const std::size_t subs = len * factor;
    std::array<Frame, kChunk * 4> up, shaped;
    StereoOversampler os = os_;
    os.upsample_block(in.data(), len, up.data());
    StereoBiquad pre_f = pre_f_;
    std::array<float, kChunk * 4> sub_fade;
    for (std::size_t k = 0, i = 0, j = 0; k < subs; ++k) {
      // i = k / factor, j = k % factor, without a division per sub-sample.
      const float dr = drive[i];
      sub_fade[k] = fade[i];
      if (++j == factor) {
        j = 0;
        ++i;
      }
      const Frame driven = dr * up[k];
      const Frame p = emphasis ? pre_f.step(driven) : driven;
      peak_curve = std::max(peak_curve, frame_peak(p));
      shaped[k] = p;
    }
    pre_f_ = pre_f;
    // The curves that work on all four lanes (0, 4 and 6; the others take the channel lanes
    // one by one) run two sub-samples a vector (the channels of the first in lanes 0 and 1,
    // of the second in 2 and 3), each lane the arithmetic of one; lanes 2 and 3 of a
    // sub-sample go back repeating 0 and 1, as the curve of a repeated input gives them.
    {
      const auto four_lanes = [](std::uint8_t m) noexcept { return m == 0 || m == 4 || m == 6; };
      const bool paired = four_lanes(mode_) && four_lanes(prev_mode_);
      const Frame zero = {};
      const auto curve = [&](Frame p, Frame t) noexcept {
        Frame v = shape(mode_, p);
        if (t[0] > 0.0f || t[2] > 0.0f) {
          const Frame w = shape(prev_mode_, p);
          v = t > zero ? (1.0f - t) * v + t * w : v;
        }
        return v;
      };
      std::size_t k = 0;
      for (; paired && k + 2 <= subs; k += 2) {
        const Frame p = __builtin_shufflevector(shaped[k], shaped[k + 1], 0, 1, 4, 5);
        const Frame t = {sub_fade[k], sub_fade[k], sub_fade[k + 1], sub_fade[k + 1]};
        const Frame v = curve(p, t);
        shaped[k] = __builtin_shufflevector(v, v, 0, 1, 0, 1);
        shaped[k + 1] = __builtin_shufflevector(v, v, 2, 3, 2, 3);
      }
      for (; k < subs; ++k) shaped[k] = curve(shaped[k], splat(sub_fade[k]));
    }
    StereoBiquad de_f = de_f_, bump_f = bump_f_, low_cut_f = low_cut_f_, tilt_low_f = tilt_low_f_,
                 tilt_high_f = tilt_high_f_, tone_f = tone_f_;
    for (std::size_t k = 0; k < subs; ++k) {
      Frame v = shaped[k];
      if (emphasis) v = de_f.step(v);
      if (bump) v = bump_f.step(v);
      if (low_on) v = low_cut_f.step(v);
      if (tilt_on) v = tilt_high_f.step(tilt_low_f.step(v));
      if (tone_on) v = tone_f.step(v);
      shaped[k] = v;
    }
    de_f_ = de_f;
    bump_f_ = bump_f;
    low_cut_f_ = low_cut_f;
    tilt_low_f_ = tilt_low_f;
    tilt_high_f_ = tilt_high_f;
    tone_f_ = tone_f;
    // The dry and wet sum of every sub-sample, then the whole run through the down chain;
    // each host sample keeps the chain's output at its sub-sample 0.
    for (std::size_t i = 0; i < len; ++i) {
      for (std::uint64_t j = 0; j < factor; ++j) {
        const std::size_t k = i * factor + j;
        shaped[k] = (1.0f - mix[i]) * up[k] + mix[i] * gain[i] * shaped[k];
      }
    }
    os.downsample_block(shaped.data(), subs);
    std::array<Frame, kChunk> kept;
    for (std::size_t i = 0; i < len; ++i) kept[i] = shaped[i * factor];
    os_ = os;
    StereoBiquad dc_f = dc_f_;
    std::array<float, kChunk> mono;
    for (std::size_t i = 0; i < len; ++i) {
      const Frame out = output[i] * dc_f.step(kept[i]);
      io[0][chunk + i] = out[0];
      io[1][chunk + i] = out[1];
      peak_out = std::max(peak_out, frame_peak(out));
      mono[i] = 0.5f * (out[0] + out[1]);
    }
    dc_f_ = dc_f;
    // The mono ring gets the chunk in one write.
    ring.write(std::span<const float>(mono.data(), len));
  }
  traces_.tap->set_bin(0, peak_in);
  traces_.tap->set_bin(1, peak_out);
  traces_.tap->set_bin(2, peak_curve);
  traces_.tap->set_bin(3, 20.0f * std::log10(dsp::fmaxf(gain_.current, 1e-6f)));
}

void Saturator::reset() noexcept {
  os_.clear();
  for (StereoBiquad* b :
       {&tilt_low_f_, &tilt_high_f_, &pre_f_, &de_f_, &bump_f_, &low_cut_f_, &tone_f_, &dc_f_})
    b->clear();
  fade_ = 0.0f;
}

}  // namespace dsp::color::saturator
