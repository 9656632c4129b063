#include "engine/dsp/echo/echo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/echo/heads.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/stereo_biquad.h"

namespace dsp::echo {

namespace {

// tanh(0.15): keeps the offset saturation curve of the analog style at 0 for 0.
constexpr float kAnalogOffset = 0.14888504f;

}  // namespace

Echo::Echo() : traces_(2, 0) {}

void Echo::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  const float len = std::floor(4.5f * rate_);
  len_ = len >= 4.0f ? static_cast<std::uint32_t>(dsp::fminf(len, 1.0e8f)) : 0;
  for (auto& line : lines_) line.assign(len_, 0.0f);
  w_ = 0;
  // 2000 samples at 48 kHz: 41.7 ms at every rate.
  glide_ = 1.0f - std::exp(-1.0f / (rate_ * 2000.0f / 48000.0f));
  xstep_ = 1.0f / (0.05f * rate_);
  xpos_ = 1.0f;
  for (Smoother* s : {&feedback_, &mix_, &feel_, &saturation_, &wobble_, &duck_, &width_})
    s->set_time(0.03f, rate_);
  ducker_.prepare(rate_);
  style_fc_ = 0.0f;
  traces_.set_sample_rate(rate_);
}

void Echo::set_params(const ParamMap& params) noexcept {
  time_ms_ = fx::read(params, "time_ms", 350.0f);
  sync_ = fx::read(params, "sync", 0.0f);
  feedback_.set_target(fx::read(params, "feedback", 0.35f));
  ping_pong_ = fx::read_switch(params, "ping_pong", false);
  mix_.set_target(fx::read(params, "mix", 0.25f));
  style_ = static_cast<std::uint32_t>(fx::read_choice(params, "style", 0, 0, 4));
  feel_.set_target(fx::read(params, "feel", 0.0f) / 100.0f);
  saturation_.set_target(fx::read(params, "saturation", 0.0f));
  wobble_.set_target(fx::read(params, "wobble", 0.0f));
  duck_.set_target(fx::read(params, "duck", 0.0f));
  width_.set_target(fx::read(params, "width", 1.0f));
  heads_ = static_cast<std::uint32_t>(fx::read_choice(params, "heads", 6, 0, 6));
  const float low_cut = fx::read(params, "low_cut", 150.0f);
  const float high_cut = fx::read(params, "high_cut", 7000.0f);
  for (int i = 0; i < 4; ++i) {
    loop_hp_[i].set(BiquadKind::HighPass, rate_, low_cut, 0.707f, 0.0f);
    loop_lp_[i].set(BiquadKind::LowPass, rate_, high_cut, 0.707f, 0.0f);
  }
}

// Inlined into the per-sample loop: four or more reads a sample.
[[gnu::always_inline]] inline float Echo::read(int line, float d) const noexcept {
  const float len = static_cast<float>(len_);
  const float a = static_cast<float>(w_) + len - d;
  // fmod is a library call; for 0 <= a < 2 len (every delay within the line) one exact
  // subtraction gives the same value, and anything else still goes through fmod.
  float p = a >= len ? a - len : a;
  if (!(p >= 0.0f && p < len)) p = std::fmod(a, len);
  const std::uint32_t i = std::min(static_cast<std::uint32_t>(p), len_ - 1);
  const float f = p - static_cast<float>(i);
  const std::vector<float>& buf = lines_[line];
  const std::uint32_t j = i + 1 == len_ ? 0 : i + 1;
  return (1.0f - f) * buf[i] + f * buf[j];
}

[[gnu::always_inline]] inline float Echo::xread(int line, float d_new, float d_old, float x) const noexcept {
  if (x < 1.0f) return (1.0f - x) * read(line, d_old) + x * read(line, d_new);
  return read(line, d_new);
}

float Echo::loop(int line, float v) noexcept {
  v = loop_hp_[line].step(v);
  v = loop_lp_[line].step(v);
  if (style_fc_ > 0.0f) v = style_lp_[line].step(v);
  const float s = saturation_.current;
  if (s > 0.0001f) {
    const float k = 1.0f + 5.0f * s;
    v = style_ == 2 ? (std::tanh(k * v + 0.15f) - kAnalogOffset) / k : std::tanh(k * v) / k;
  }
  return v;
}

float Echo::longest_silent_gap() const noexcept {
  if (len_ == 0) return 0.0f;
  constexpr double k_slowest_bpm = 20.0;
  const double seconds = sync_ > 0.0f ? double(sync_) * 60.0 / k_slowest_bpm : double(time_ms_) * 0.001;
  const Heads& heads = kHeads[heads_];
  const bool space = style_ == 3;
  const double longest = double(len_ - 2);
  const double divisor = space ? heads.mult[heads.count - 1] : 1.5;
  const double reach =
      space ? heads.mult[heads.count - 1] : 1.0 + std::max(std::fabs(feel_.target), std::fabs(feel_.current));
  // A time just changed is still read until the glide or the crossfade has left it.
  const double base = std::max({std::min(std::max(seconds * rate_, 1.0), longest / divisor), double(cur_),
                                xpos_ < 1.0f ? double(prev_) : 0.0});
  const double wobble = 2.2 * 0.001 * rate_ * std::max(wobble_.target, wobble_.current);
  return static_cast<float>(std::min(base * reach + wobble, longest) / rate_);
}

void Echo::write(int line, float v) noexcept { lines_[line][w_] = std::fabs(v) < 1e-20f ? 0.0f : v; }

void Echo::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  if (len_ == 0) return;
  const std::size_t n = std::min(left.size(), right.size());
  const double bpm = ctx.bpm > 0 ? ctx.bpm : 120.0;
  const double seconds = sync_ > 0.0f ? double(sync_) * 60.0 / bpm : double(time_ms_) * 0.001;
  const Heads& heads = kHeads[heads_];
  const bool space = style_ == 3;
  const float divisor = space ? heads.mult[heads.count - 1] : 1.5f;
  const float h_max = space ? heads.mult[heads.count - 1] : 1.0f;
  const float longest = static_cast<float>(len_ - 2);
  const float target = dsp::fminf(dsp::fmaxf(static_cast<float>(seconds * rate_), 1.0f), longest / divisor);
  if (cur_ == 0.0f) cur_ = target;
  if ((style_ == 0 || style_ == 4) && xpos_ >= 1.0f &&
      std::fabs(target - cur_) > dsp::fmaxf(0.04f * cur_, 0.002f * rate_)) {
    prev_ = cur_;
    cur_ = target;
    xpos_ = 0.0f;
  }
  // The style's own darkening of the repeats; longer analog delays are darker.
  design_style(target, space);
  const bool pingpong = (ping_pong_ || style_ == 4) && !space;
  const float head_gain = 1.0f / std::sqrt(static_cast<float>(heads.count));
  const float clamp_hi = longest;
  // With two lines a side (neither space nor ping-pong) the four lines' loop filters share
  // their coefficients: they step as the four lanes of one section, lane k being line k, each
  // lane doing Biquad::step's arithmetic. The states live in locals for the block.
  const bool lanes = !space && !pingpong;
  const bool style_on = style_fc_ > 0.0f;
  StereoBiquad hp, lp, st;
  if (lanes) gather_lanes(hp, lp, st);
  // The meter traces of a run of samples, handed over together (the same points as one push
  // per sample).
  constexpr std::size_t kRun = 64;
  std::array<float, kRun> in_peak, wet_peak;
  std::size_t in_run = 0;

  for (std::size_t i = 0; i < n; ++i) {
    cur_ += (target - cur_) * glide_;
    float x = 1.0f;
    if (xpos_ < 1.0f) {
      xpos_ = dsp::fminf(xpos_ + xstep_, 1.0f);
      x = 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * xpos_);
    }
    const float feedback = feedback_.next();
    const float mix = mix_.next();
    const float feel = feel_.next();
    saturation_.next();
    const float wobble = wobble_.next();
    const float duck = duck_.next();
    const float width = width_.next();
    float m = 0.0f;
    if (wobble > 0.0001f) {
      slow_ += 0.55f / rate_;
      slow_ -= std::floor(slow_);
      fast_ += 6.3f / rate_;
      fast_ -= std::floor(fast_);
      m = wobble * 0.001f * rate_ *
          (2.0f * std::sin(kTwoPi * slow_) + 0.12f * std::sin(kTwoPi * fast_) +
           0.05f * std::sin(kTwoPi * 2.71f * fast_));
    }
    const float xl = left[i];
    const float xr = right[i];
    float wet_l = 0.0f, wet_r = 0.0f;
    if (space) {
      const float in[2] = {xl, xr};
      float wet[2];
      for (int c = 0; c < 2; ++c) {
        const int line = c * 2;
        float sum = 0.0f;
        for (int h = 0; h < heads.count; ++h)
          sum += read(line, std::clamp(cur_ * heads.mult[h] + m, 1.0f, clamp_hi));
        wet[c] = head_gain * sum;
        const float r = read(line, std::clamp(h_max * cur_ + m, 1.0f, clamp_hi));
        write(line, in[c] + feedback * loop(line, r));
      }
      wet_l = wet[0];
      wet_r = wet[1];
    } else {
      const float ta = std::clamp(cur_ * (1.0f + feel) + m, 1.0f, clamp_hi);
      const float tb = std::clamp(cur_ * (1.0f - feel) + 0.8f * m, 1.0f, clamp_hi);
      const float oa = std::clamp(prev_ * (1.0f + feel), 1.0f, clamp_hi);
      const float ob = std::clamp(prev_ * (1.0f - feel), 1.0f, clamp_hi);
      if (pingpong) {
        const float l = xread(0, ta, oa, x);
        const float r = xread(2, tb, ob, x);
        const float fr = loop(2, r);
        const float fl = loop(0, l);
        write(0, 0.5f * (xl + xr) + feedback * fr);
        write(2, feedback * fl);
        wet_l = l;
        wet_r = r;
      } else {
        // Lines 0 and 1 carry the left side, 2 and 3 the right; each line is read before it
        // is written, as one side after the other did.
        const float a0 = xread(0, ta, oa, x);
        const float b0 = xread(1, tb, ob, x);
        const float a1 = xread(2, ta, oa, x);
        const float b1 = xread(3, tb, ob, x);
        Frame v = lp.step(hp.step(Frame{a0, b0, a1, b1}));
        if (style_on) v = st.step(v);
        const float sat = saturation_.current;
        if (sat > 0.0001f) {
          const float k = 1.0f + 5.0f * sat;
          for (int c = 0; c < 4; ++c)
            v[c] = style_ == 2 ? (std::tanh(k * v[c] + 0.15f) - kAnalogOffset) / k : std::tanh(k * v[c]) / k;
        }
        write(0, xl + feedback * v[1]);
        write(1, feedback * v[0]);
        write(2, xr + feedback * v[3]);
        write(3, feedback * v[2]);
        wet_l = a0 + b0;
        wet_r = a1 + b1;
      }
    }
    w_ = w_ + 1 == len_ ? 0 : w_ + 1;

    // The repeats duck under the dry signal and come back in the gaps.
    const float g = ducker_.gain(dsp::fmaxf(std::fabs(xl), std::fabs(xr)), duck);
    wet_l *= g;
    wet_r *= g;
    if (std::fabs(width - 1.0f) > 1e-5f) {
      const float mid = (wet_l + wet_r) * 0.5f;
      const float side = (wet_l - wet_r) * 0.5f * width;
      wet_l = mid + side;
      wet_r = mid - side;
    }
    in_peak[in_run] = dsp::fmaxf(std::fabs(xl), std::fabs(xr));
    wet_peak[in_run] = dsp::fmaxf(std::fabs(wet_l), std::fabs(wet_r));
    if (++in_run == kRun || i + 1 == n) {
      traces_.push_run(0, in_peak.data(), in_run);
      traces_.push_run(1, wet_peak.data(), in_run);
      in_run = 0;
    }
    left[i] = xl * (1.0f - mix) + wet_l * mix;
    right[i] = xr * (1.0f - mix) + wet_r * mix;
  }
  if (lanes) scatter_lanes(hp, lp, st);
  settle_loop_filters();
  traces_.tap->set_bin(0, cur_ / rate_);
  traces_.tap->set_bin(1, ducker_.reduction);
  traces_.tap->set_bin(2, slow_);
  traces_.tap->set_bin(3, feel_.current);
}

// The style's low-pass in the loop, designed again when its corner moves.
void Echo::design_style(float target, bool space) noexcept {
  float fc = 0.0f, q = 0.707f;
  if (style_ == 1) {
    fc = 5200.0f, q = 0.5f;
  } else if (style_ == 2) {
    fc = std::clamp(2800.0f * std::sqrt(0.25f / dsp::fmaxf(target / rate_, 0.02f)), 1500.0f, 6500.0f),
    q = 0.62f;
  } else if (space) {
    fc = 4200.0f, q = 0.5f;
  }
  if (std::fabs(fc - style_fc_) > 1.0f) {
    if (style_fc_ == 0.0f) {
      for (Biquad& s : style_lp_) s.clear();
    }
    style_fc_ = fc;
    if (fc > 0.0f) {
      for (Biquad& s : style_lp_) s.set(BiquadKind::LowPass, rate_, fc, q, 0.0f);
    }
  }
}

// With two lines a side the four lines' loop filters step as the four lanes of one section.
void Echo::gather_lanes(StereoBiquad& hp, StereoBiquad& lp, StereoBiquad& st) const noexcept {
  const auto gather = [](StereoBiquad& q, const std::array<Biquad, 4>& bank) noexcept {
    q.design(bank[0]);
    q.s1 = Frame{bank[0].s1, bank[1].s1, bank[2].s1, bank[3].s1};
    q.s2 = Frame{bank[0].s2, bank[1].s2, bank[2].s2, bank[3].s2};
  };
  gather(hp, loop_hp_);
  gather(lp, loop_lp_);
  gather(st, style_lp_);
}

void Echo::scatter_lanes(const StereoBiquad& hp, const StereoBiquad& lp, const StereoBiquad& st) noexcept {
  const auto scatter = [](const StereoBiquad& q, std::array<Biquad, 4>& bank) noexcept {
    for (int k = 0; k < 4; ++k) {
      bank[k].s1 = q.s1[k];
      bank[k].s2 = q.s2[k];
    }
  };
  scatter(hp, loop_hp_);
  scatter(lp, loop_lp_);
  scatter(st, style_lp_);
}

// Loop filters whose state has died away start from zero (no denormals in the silence).
void Echo::settle_loop_filters() noexcept {
  for (auto* bank : {&loop_hp_, &loop_lp_, &style_lp_}) {
    for (Biquad& s : *bank) {
      if (std::fabs(s.s1) < 1e-20f && std::fabs(s.s2) < 1e-20f) s.clear();
    }
  }
}

void Echo::reset() noexcept {
  for (auto& line : lines_) std::fill(line.begin(), line.end(), 0.0f);
  for (auto* bank : {&loop_hp_, &loop_lp_, &style_lp_}) {
    for (Biquad& s : *bank) s.clear();
  }
  ducker_.clear();
  cur_ = 0.0f;
  xpos_ = 1.0f;
  w_ = 0;
  slow_ = 0.0f;
  fast_ = 0.0f;
  for (Smoother* s : {&feedback_, &mix_, &feel_, &saturation_, &wobble_, &duck_, &width_}) s->snap();
}

}  // namespace dsp::echo
