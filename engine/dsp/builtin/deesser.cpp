#include "engine/dsp/builtin/deesser.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/quad_biquad.h"

namespace dsp::builtin {

DeEsser::DeEsser() : traces_(2, 2) {}

void DeEsser::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void DeEsser::set_params(const ParamMap& params) noexcept {
  const float f = fx::read(params, "freq", 6000.0f);
  // Two Butterworth sections in series make a Linkwitz-Riley pair.
  for (auto& ch : split_) {
    ch[0].set(BiquadKind::LowPass, rate_, f, 0.707f, 0.0f);
    ch[1].set(BiquadKind::LowPass, rate_, f, 0.707f, 0.0f);
    ch[2].set(BiquadKind::HighPass, rate_, f, 0.707f, 0.0f);
    ch[3].set(BiquadKind::HighPass, rate_, f, 0.707f, 0.0f);
  }
  threshold_ = fx::read(params, "threshold_db", -30.0f);
  amount_ = fx::read(params, "amount_db", 8.0f);
}

void DeEsser::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const float attack = fx::env_coef(0.0005f, rate_);
  const float release = fx::env_coef(0.04f, rate_);
  tap::Ring& raw_in = traces_.tap->ring(2);
  tap::Ring& raw_out = traces_.tap->ring(3);
  auto& l = split_[0];
  auto& r = split_[1];
  // The four band-split chains (low left, low right, high left, high right) as the lanes of
  // two sections, each lane doing what its own section did; detector state in locals, and
  // the rings and traces fed once per chunk.
  QuadBiquad first = QuadBiquad::of(l[0], r[0], l[2], r[2]);
  QuadBiquad second = QuadBiquad::of(l[1], r[1], l[3], r[3]);
  float env = env_;
  float gr = gr_;
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> in_mono, out_mono, gr_trace, env_trace;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float xl = left[i];
      const float xr = right[i];
      const Frame bands = second.step(first.step(Frame{xl, xr, xl, xr}));
      const float low_l = bands[0];
      const float low_r = bands[1];
      const float d = dsp::fmaxf(std::fabs(bands[2]), std::fabs(bands[3]));
      env = d + (d > env ? attack : release) * (env - d);
      const float over = fx::level_db(env) - threshold_;
      // Every decibel over the threshold comes off (an unlimited ratio), up to the amount.
      const float target = dsp::fminf(dsp::fmaxf(over, 0.0f), amount_);
      gr = target + 0.995f * (gr - target);
      const float g = fx::db_to_gain(-gr);
      in_mono[j] = (xl + xr) * 0.5f;
      // The band turned down is the input minus the low band, low + (x - low) * g, written
      // as x less the part taken off so that with g = 1 the output is the input bit for bit.
      const float cut = 1.0f - g;
      const float ol = xl - (xl - low_l) * cut;
      const float orr = xr - (xr - low_r) * cut;
      left[i] = ol;
      right[i] = orr;
      out_mono[j] = (ol + orr) * 0.5f;
      gr_trace[j] = gr;
      env_trace[j] = env;
    }
    raw_in.write(std::span<const float>(in_mono.data(), len));
    raw_out.write(std::span<const float>(out_mono.data(), len));
    traces_.push_run(0, gr_trace.data(), len);
    traces_.push_run(1, env_trace.data(), len);
  }
  first.store(l[0], r[0], l[2], r[2]);
  second.store(l[1], r[1], l[3], r[3]);
  env_ = env;
  gr_ = gr;
  for (auto& ch : split_) {
    for (Biquad& s : ch) {
      s.s1 = flush(s.s1);
      s.s2 = flush(s.s2);
    }
  }
  env_ = flush(env_);
  gr_ = flush(gr_);
  traces_.tap->set_bin(0, gr_);
  traces_.tap->set_bin(1, fx::level_db(env_));
}

void DeEsser::reset() noexcept {
  env_ = 0.0f;
  gr_ = 0.0f;
  for (auto& ch : split_) {
    for (Biquad& s : ch) s.clear();
  }
}

}  // namespace dsp::builtin
