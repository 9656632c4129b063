#include "engine/dsp/classic/fet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/classic/curve.h"
#include "engine/dsp/classic/snap.h"
#include "engine/dsp/fast_tanh.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/vector_math.h"

namespace dsp::classic {

namespace {

constexpr float kColourScale = 1.2589254f;  // 2 dB

}  // namespace

Fet::Fet() : traces_(3, 0) {}

float Fet::curve(float x, float slope, float knee, float all) noexcept {
  float g = knee_reduction(x, slope, knee);
  if (all > 0.0f) {
    // 4:1 from -13 dBFS with a 10 dB knee, plus a limiter from -7 dBFS with a 6 dB knee.
    const float a = knee_reduction(x + 3.0f, 0.75f, 10.0f);
    const float b = knee_reduction(x - 3.0f, 1.0f, 6.0f);
    g += all * ((a + 0.37f * b) - g);
  }
  return g;
}

void Fet::timing() noexcept {
  attack_ = ms_coef(attack_us_ / 1000.0f, rate_);
  release_ = ms_coef(release_ms_, rate_);
  all_attack_ = ms_coef(attack_us_ / 1000.0f * 2.5f + 0.15f, rate_);
  all_release_ = ms_coef(release_ms_ * 0.55f, rate_);
}

void Fet::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  for (Glide* g : {&input_, &output_, &mix_, &slope_, &knee_, &all_}) g->set_time(0.02f, rate_);
  for (DcBlocker& dc : dc_) dc.prepare(rate_);
  timing();
  traces_.set_sample_rate(rate_);
  primed_ = false;
}

void Fet::set_params(const ParamMap& params) noexcept {
  input_.target = fx::db_to_gain(fx::read(params, "input_db", 6.0f));
  output_.target = fx::db_to_gain(fx::read(params, "output_db", 0.0f));
  mix_.target = std::clamp(fx::read(params, "mix", 1.0f), 0.0f, 1.0f);
  const auto ratio = static_cast<float>(snap("fet", "ratio", fx::read(params, "ratio", 4.0f)));
  slope_.target = 1.0f - 1.0f / ratio;
  knee_.target = ratio <= 4.0f ? 6.0f : ratio <= 8.0f ? 4.0f : ratio <= 12.0f ? 3.0f : 2.0f;
  all_.target = fx::read(params, "all", 0.0f) > 0.5f ? 1.0f : 0.0f;
  attack_us_ = std::clamp(fx::read(params, "attack_us", 200.0f), 20.0f, 800.0f);
  release_ms_ = std::clamp(fx::read(params, "release_ms", 250.0f), 50.0f, 1100.0f);
  timing();
  if (!primed_) {
    for (Glide* g : {&input_, &output_, &mix_, &slope_, &knee_, &all_}) g->snap();
    primed_ = true;
  }
}

void Fet::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  float drive = 0.12f;
  // Chunks in three passes: the glides and the detector level (independent per sample), the
  // reduction (the one recursion), then gain and colour with both channels in vector lanes.
  // Each trace still gets its values in sample order.
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> input, output, mix, slope, knee, all, x, red, level, out_peak;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    for (std::size_t j = 0; j < len; ++j) {
      input[j] = input_.next();
      output[j] = output_.next();
      mix[j] = mix_.next();
      slope[j] = slope_.next();
      knee[j] = knee_.next();
      all[j] = all_.next();
    }
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float d = dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i])) * input[j];
      level[j] = d;
      x[j] = fx::level_db(d) + 10.0f;  // the threshold is -10 dBFS after the input gain
    }
    float reduction = reduction_;
    for (std::size_t j = 0; j < len; ++j) {
      const float g = curve(x[j], slope[j], knee[j], all[j]);
      const float a = all[j];
      const float c =
          g > reduction ? attack_ + a * (all_attack_ - attack_) : release_ + a * (all_release_ - release_);
      reduction = g + (reduction - g) * c;
      if (reduction < 1e-6f) reduction = 0.0f;
      red[j] = reduction;
    }
    traces_.push_run(0, level.data(), len);
    traces_.push_run(2, red.data(), len);
    reduction_ = reduction;
    // The gains four at a time; the colour curve's argument per sample and channel, its tanh
    // four values at a time; then the DC blockers and the mix, sample by sample.
    const std::size_t whole = (len + 3) & ~std::size_t{3};
    std::fill(red.begin() + static_cast<std::ptrdiff_t>(len),
              red.begin() + static_cast<std::ptrdiff_t>(whole), 0.0f);
    std::array<float, kChunk> gain, t0, norm, drives;
    for (std::size_t j = 0; j < whole; j += 4) {
      // fx::db_to_gain(-red) with the vector exponential.
      const vec::V4 x = -vec::load(red.data() + j) * 0.115129255f;
      const vec::V4 g = vec::exp(x);
      vec::store(gain.data() + j, x < vec::splat<vec::V4>(-87.0f) ? vec::V4{} : g);
    }
    std::array<float, 2 * kChunk> arg;
    float bias_for = -1.0f, offset = 0.0f, scale = 1.0f;
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      // Colour: a biased tanh normalised to unity slope at 0; more reduction, more drive.
      drive = dsp::fminf(0.12f + 0.035f * red[j], 0.9f) + 0.5f * all[j];
      const float bias = 0.12f + 0.08f * all[j];
      // The curve's offset and slope follow the bias, which moves only while "all" glides.
      if (bias != bias_for) {
        bias_for = bias;
        offset = fast_tanh(bias);
        scale = 1.0f / (1.0f - offset * offset);
      }
      drives[j] = drive;
      t0[j] = offset;
      norm[j] = scale;
      arg[2 * j] = bias + left[i] * input[j] * gain[j] / kColourScale * drive;
      arg[2 * j + 1] = bias + right[i] * input[j] * gain[j] / kColourScale * drive;
    }
    vec::tanh_in_place(arg.data(), 2 * len);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      const float in[2] = {left[i], right[i]};
      float out[2];
      for (int ch = 0; ch < 2; ++ch) {
        const float coloured = norm[j] * (arg[2 * j + ch] - t0[j]) * (kColourScale / drives[j]);
        out[ch] = in[ch] + mix[j] * (output[j] * dc_[ch].step(coloured) - in[ch]);
      }
      left[i] = out[0];
      right[i] = out[1];
      out_peak[j] = dsp::fmaxf(std::fabs(out[0]), std::fabs(out[1]));
    }
    traces_.push_run(1, out_peak.data(), len);
  }
  traces_.tap->set_bin(0, reduction_);
  traces_.tap->set_bin(1, n == 0 ? 0.0f : std::clamp((drive - 0.12f) / 1.28f, 0.0f, 1.0f));
  traces_.tap->set_bin(2, all_.current);
}

void Fet::reset() noexcept {
  reduction_ = 0.0f;
  for (DcBlocker& dc : dc_) dc.clear();
}

}  // namespace dsp::classic
