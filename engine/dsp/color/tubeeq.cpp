#include "engine/dsp/color/tubeeq.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/minmax.h"

namespace dsp::color::tubeeq {

namespace {

constexpr std::size_t kChunk = 32;
constexpr float kLowHz[4] = {20, 30, 60, 100};
constexpr float kHighHz[7] = {3000, 4000, 5000, 8000, 10000, 12000, 16000};
constexpr float kAttenHz[3] = {5000, 10000, 20000};

// A section that outputs silence: a new device is silent until its first design.
Biquad silent() noexcept {
  Biquad b;
  b.b0 = 0.0f;
  return b;
}

}  // namespace

Curve Curve::from_params(const ParamMap& params) noexcept {
  Curve c;
  c.low_hz = kLowHz[fx::read_choice(params, "low_freq", 2, 0, 3)];
  c.low_boost_db = fx::read(params, "low_boost_db", 3.0f);
  c.low_atten_db = fx::read(params, "low_atten_db", 2.0f);
  c.high_hz = kHighHz[fx::read_choice(params, "high_freq", 4, 0, 6)];
  c.high_boost_db = fx::read(params, "high_boost_db", 2.0f);
  c.high_width = std::clamp(fx::read(params, "high_bw", 0.6f), 0.0f, 1.0f);
  c.atten_hz = kAttenHz[fx::read_choice(params, "high_atten_freq", 2, 0, 2)];
  c.atten_db = fx::read(params, "high_atten_db", 0.0f);
  return c;
}

TubeEq::TubeEq() : traces_(0, 2) {
  for (Smoother& s : curve_) s.coef = 0.001f;
  drive_.coef = output_.coef = 0.001f;
  for (Channel& c : ch_) c = {silent(), silent(), silent(), silent(), silent()};
  designed_.fill(std::numeric_limits<float>::quiet_NaN());
}

void TubeEq::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (Smoother& s : curve_) s.set_time(0.025f, rate_ * 0.03125f);
  drive_.set_time(0.02f, rate_);
  output_.set_time(0.02f, rate_);
  for (Channel& c : ch_) c.dc.set(BiquadKind::HighPass, rate_, 5.0f, 0.707f, 0.0f);
  traces_.set_sample_rate(rate_);
  update(true);
}

void TubeEq::set_params(const ParamMap& params) noexcept {
  const Curve c = Curve::from_params(params);
  const float values[8] = {std::log2(c.low_hz), c.low_boost_db, c.low_atten_db,        std::log2(c.high_hz),
                           c.high_boost_db,     c.high_width,   std::log2(c.atten_hz), c.atten_db};
  for (std::size_t i = 0; i < 8; ++i) curve_[i].set_target(values[i]);
  drive_.set_target(std::clamp(fx::read(params, "drive", 0.25f), 0.0f, 1.0f));
  output_.set_target(fx::db_to_gain(fx::read(params, "output_db", 0.0f)));
  if (std::isnan(designed_[0])) {
    for (Smoother& s : curve_) s.snap();
    update(true);
  }
}

void TubeEq::update(bool force) noexcept {
  std::array<float, 8> v{};
  bool moved = force;
  for (std::size_t i = 0; i < 8; ++i) {
    v[i] = curve_[i].next();
    if (!(std::fabs(v[i] - designed_[i]) < 1e-5f)) moved = true;
  }
  if (!moved) return;
  designed_ = v;
  const float f_low = std::exp2(v[0]);
  const float f_high = std::exp2(v[3]);
  const float f_att = std::exp2(v[6]);
  const float q_high = 2.4f * std::pow(0.17f, v[5]);
  for (Channel& c : ch_) {
    c.low_boost.set(BiquadKind::LowShelf, rate_, 1.6f * f_low, 1.1f, v[1]);
    c.low_atten.set(BiquadKind::LowShelf, rate_, 4.0f * f_low, 0.9f, -0.6f * v[2]);
    c.high_bell.set(BiquadKind::Peak, rate_, f_high, q_high, v[4]);
    c.high_atten.set(BiquadKind::HighShelf, rate_, f_att, 0.55f, -v[7]);
  }
}

void TubeEq::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  tap::Ring& in_ring = traces_.tap->ring(0);
  tap::Ring& out_ring = traces_.tap->ring(1);
  float peak_added = 0.0f;
  float peak_out = 0.0f;
  float* io[2] = {left.data(), right.data()};
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    update(false);
    const std::size_t end = std::min(n, chunk + kChunk);
    for (std::size_t i = chunk; i < end; ++i) {
      const float d = drive_.next();
      const float g = output_.next();
      in_ring.write(0.5f * (left[i] + right[i]));
      for (int c = 0; c < 2; ++c) {
        Channel& ch = ch_[c];
        float y = io[c][i] + 1e-20f;
        y = ch.high_atten.step(ch.high_bell.step(ch.low_atten.step(ch.low_boost.step(y))));
        // The square term makes even harmonics growing with level; the clamp bounds it.
        const float t = std::clamp(y, -1.5f, 1.5f);
        const float added = 0.22f * d * t * t - 0.05f * d * t * t * t;
        peak_added = dsp::fmaxf(peak_added, std::fabs(added));
        const float out = g * ch.dc.step(y + added);
        io[c][i] = out;
        peak_out = dsp::fmaxf(peak_out, std::fabs(out));
      }
      out_ring.write(0.5f * (left[i] + right[i]));
    }
  }
  for (Channel& c : ch_) {
    for (Biquad* b : {&c.low_boost, &c.low_atten, &c.high_bell, &c.high_atten, &c.dc}) b->settle();
  }
  traces_.tap->set_bin(0, peak_added);
  traces_.tap->set_bin(1, peak_out);
}

void TubeEq::reset() noexcept {
  for (Channel& c : ch_) {
    for (Biquad* b : {&c.low_boost, &c.low_atten, &c.high_bell, &c.high_atten, &c.dc}) b->clear();
  }
}

}  // namespace dsp::color::tubeeq
