#include "engine/dsp/classic/opto.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/vector_math.h"

namespace dsp::classic {

namespace {
constexpr float kUnity = 1.0927327f;  // 1 / (1 - tanh(0.3)^2): unity slope at 0
}  // namespace

Opto::Opto() : traces_(3, 0) {}

void Opto::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (Glide* g : {&threshold_, &gain_, &mix_, &warmth_, &limit_}) g->set_time(0.025f, rate_);
  cell_up_ = fx::env_coef(0.0005f, rate_);
  cell_down_ = fx::env_coef(0.015f, rate_);
  fast_up_ = fx::env_coef(0.01f, rate_);
  fast_down_ = fx::env_coef(0.06f, rate_);
  slow_up_ = fx::env_coef(0.8f, rate_);
  charge_ = fx::env_coef(3.0f, rate_);
  discharge_ = fx::env_coef(8.0f, rate_);
  for (DcBlocker& dc : dc_) dc.prepare(rate_);
  traces_.set_sample_rate(rate_);
  primed_ = false;
}

void Opto::set_params(const ParamMap& params) noexcept {
  // peak_reduction moves the threshold from +6 dBFS (never driven) down to -46 dBFS.
  threshold_.target = 6.0f - 52.0f * std::clamp(fx::read(params, "peak_reduction", 0.4f), 0.0f, 1.0f);
  gain_.target = fx::db_to_gain(fx::read(params, "gain_db", 0.0f));
  mix_.target = std::clamp(fx::read(params, "mix", 1.0f), 0.0f, 1.0f);
  warmth_.target = std::clamp(fx::read(params, "warmth", 0.3f), 0.0f, 1.0f);
  limit_.target = fx::read(params, "limit", 0.0f) > 0.5f ? 1.0f : 0.0f;
  if (!primed_) {
    for (Glide* g : {&threshold_, &gain_, &mix_, &warmth_, &limit_}) g->snap();
    primed_ = true;
  }
}

void Opto::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  const float tail_s = 1.0f + 4.0f * std::clamp(memory_, 0.0f, 1.0f);
  const float tail = fx::env_coef(tail_s, rate_);
  const float bias = fast_tanh(0.3f);  // the stage's offset from the same curve: silence stays 0
  // Chunks in passes: the glides and the cell (a short recursion), the static curve
  // (independent per sample), the two smoothing stages and the memory (the recursions), then
  // gain and colour. Each sample sees exactly the arithmetic of a single pass.
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> threshold, gain, mix, warmth, limit, level, cell, request, red, out_peak;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    float c = cell_;
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      threshold[j] = threshold_.next();
      gain[j] = gain_.next();
      mix[j] = mix_.next();
      warmth[j] = warmth_.next();
      limit[j] = std::clamp(limit_.next(), 0.0f, 1.0f);
      const float d = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i]));
      level[j] = d;
      c = d + (d > c ? cell_up_ : cell_down_) * (c - d);
      if (c < 1e-9f) c = 0.0f;
      cell[j] = c;
    }
    cell_ = c;
    for (std::size_t j = 0; j < len; ++j) {
      const float slope = 0.667f + 0.25f * limit[j];
      const float knee = 12.0f - 7.0f * limit[j];
      request[j] = knee_reduction(fx::level_db(cell[j]) - threshold[j], slope, knee);
    }
    float fast = fast_, slow = slow_, memory = memory_;
    for (std::size_t j = 0; j < len; ++j) {
      const float g = request[j];
      fast = g + (g > fast ? fast_up_ : fast_down_) * (fast - g);
      if (fast < 1e-6f) fast = 0.0f;
      slow = g + (g > slow ? slow_up_ : tail) * (slow - g);
      if (slow < 1e-6f) slow = 0.0f;
      // The memory follows the request, not the smoothed stages.
      if (g > 1.0f) {
        const float m = dsp::fminf(g / 12.0f, 1.0f);
        if (m > memory) memory = m + (memory - m) * charge_;
      } else {
        memory *= discharge_;
        if (memory < 1e-6f) memory = 0.0f;
      }
      red[j] = dsp::fmaxf(fast, slow / 2.0f);
    }
    fast_ = fast;
    slow_ = slow;
    memory_ = memory;
    if (len > 0) reduction_ = red[len - 1];
    // The gains four at a time; the colour curve's argument per sample and channel, its tanh
    // four values at a time; then the DC blockers and the mix, sample by sample.
    const std::size_t whole = (len + 3) & ~std::size_t{3};
    std::fill(red.begin() + static_cast<std::ptrdiff_t>(len),
              red.begin() + static_cast<std::ptrdiff_t>(whole), 0.0f);
    std::array<float, kChunk> reduce;
    for (std::size_t j = 0; j < whole; j += 4) {
      // fx::db_to_gain(-red) with the vector exponential.
      const vec::V4 x = -vec::load(red.data() + j) * 0.115129255f;
      const vec::V4 g = vec::exp(x);
      vec::store(reduce.data() + j, x < vec::splat<vec::V4>(-87.0f) ? vec::V4{} : g);
    }
    std::array<float, 2 * kChunk> arg;
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float drive = 0.9f * warmth[j] + 0.05f;
      arg[2 * j] = 2.0f * drive * left[i] * gain[j] * reduce[j] + 0.3f;
      arg[2 * j + 1] = 2.0f * drive * right[i] * gain[j] * reduce[j] + 0.3f;
    }
    vec::tanh_in_place(arg.data(), 2 * len);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float drive = 0.9f * warmth[j] + 0.05f;
      const float in[2] = {left[i], right[i]};
      float out[2];
      for (int ch = 0; ch < 2; ++ch) {
        const float y = (0.5f / drive) * (arg[2 * j + ch] - bias) * kUnity;
        out[ch] = in[ch] + mix[j] * (dc_[ch].step(y) - in[ch]);
      }
      left[i] = out[0];
      right[i] = out[1];
      out_peak[j] = dsp::fmaxf(std::fabs(out[0]), std::fabs(out[1]));
    }
    traces_.push_run(0, level.data(), len);
    traces_.push_run(1, out_peak.data(), len);
    traces_.push_run(2, red.data(), len);
  }
  traces_.tap->set_bin(0, reduction_);
  traces_.tap->set_bin(1, memory_);
  traces_.tap->set_bin(2, 1.0f + 4.0f * std::clamp(memory_, 0.0f, 1.0f));
  traces_.tap->set_bin(3, slow_ / 2.0f);
}

void Opto::reset() noexcept {
  for (DcBlocker& dc : dc_) dc.clear();
  cell_ = fast_ = slow_ = memory_ = reduction_ = 0.0f;
}

}  // namespace dsp::classic
