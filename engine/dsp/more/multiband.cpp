#include "engine/dsp/more/multiband.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/builtin/conventions.h"
#include "engine/dsp/flush.h"
#include "engine/dsp/minmax.h"
#include "engine/dsp/quad_biquad.h"
#include "engine/dsp/vector_math.h"

namespace dsp::more {

namespace {
constexpr float kButterworthQ = 0.7071f;

// A crossover's low and high pairs side by side: lanes 0 and 1 the low sections' channels,
// lanes 2 and 3 the high ones', so one step of each stage runs both paths (each lane the
// arithmetic of its stereo section).
struct MultibandQuadSplit {
  QuadBiquad stage[2];

  static MultibandQuadSplit of(const std::array<StereoBiquad, 2>& low,
                               const std::array<StereoBiquad, 2>& high) noexcept {
    MultibandQuadSplit q;
    for (int k = 0; k < 2; ++k) {
      const StereoBiquad& a = low[k];
      const StereoBiquad& b = high[k];
      q.stage[k] = {Frame{a.b0, a.b0, b.b0, b.b0},
                    Frame{a.b1, a.b1, b.b1, b.b1},
                    Frame{a.b2, a.b2, b.b2, b.b2},
                    Frame{a.a1, a.a1, b.a1, b.a1},
                    Frame{a.a2, a.a2, b.a2, b.a2},
                    __builtin_shufflevector(a.s1, b.s1, 0, 1, 4, 5),
                    __builtin_shufflevector(a.s2, b.s2, 0, 1, 4, 5)};
    }
    return q;
  }
  void store(std::array<StereoBiquad, 2>& low, std::array<StereoBiquad, 2>& high) const noexcept {
    for (int k = 0; k < 2; ++k) {
      // Lanes 2 and 3 of a stereo section's state were never read; they go back as 0.
      low[k].s1 =
          __builtin_shufflevector(stage[k].s1, stage[k].s1, 0, 1, 0, 1) * Frame{1.0f, 1.0f, 0.0f, 0.0f};
      low[k].s2 =
          __builtin_shufflevector(stage[k].s2, stage[k].s2, 0, 1, 0, 1) * Frame{1.0f, 1.0f, 0.0f, 0.0f};
      high[k].s1 =
          __builtin_shufflevector(stage[k].s1, stage[k].s1, 2, 3, 2, 3) * Frame{1.0f, 1.0f, 0.0f, 0.0f};
      high[k].s2 =
          __builtin_shufflevector(stage[k].s2, stage[k].s2, 2, 3, 2, 3) * Frame{1.0f, 1.0f, 0.0f, 0.0f};
    }
  }
  // The low path of x in lanes 0 and 1 of the result, the high path in 2 and 3.
  Frame step(Frame x) noexcept {
    return stage[1].step(stage[0].step(__builtin_shufflevector(x, x, 0, 1, 0, 1)));
  }
};

}  // namespace

void Multiband::Split::design(float rate, float freq) noexcept {
  for (StereoBiquad& b : low) b.set(BiquadKind::LowPass, rate, freq, kButterworthQ, 0.0f);
  for (StereoBiquad& b : high) b.set(BiquadKind::HighPass, rate, freq, kButterworthQ, 0.0f);
}

void Multiband::Split::settle() noexcept {
  for (StereoBiquad* b : {&low[0], &low[1], &high[0], &high[1]}) b->settle();
}

void Multiband::Split::clear() noexcept {
  for (StereoBiquad& b : low) b.clear();
  for (StereoBiquad& b : high) b.clear();
}

Multiband::Bands Multiband::SignalChannel::split(Frame x) noexcept {
  const Frame low = low_split.lows(x);
  const Frame rest = low_split.highs(x);
  // The upper bands passed the upper crossover; the low band gets the same phase from its
  // all-pass (the sum of that crossover's two pairs).
  return {phase.lows(low) + phase.highs(low), high_split.lows(rest), high_split.highs(rest)};
}

Multiband::Bands Multiband::KeyChannel::split(Frame x) noexcept {
  const Frame low = low_split.lows(x);
  const Frame rest = low_split.highs(x);
  return {low, high_split.lows(rest), high_split.highs(rest)};
}

Multiband::Multiband() : traces_(6, 2) {}

void Multiband::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  traces_.set_sample_rate(rate_);
}

void Multiband::set_params(const ParamMap& params) noexcept {
  const float f_lo = fx::read(params, "low_freq", 150.0f);
  const float f_hi = dsp::fmaxf(fx::read(params, "high_freq", 3000.0f), 1.5f * f_lo);
  sig_.low_split.design(rate_, f_lo);
  sig_.high_split.design(rate_, f_hi);
  sig_.phase.design(rate_, f_hi);
  key_.low_split.design(rate_, f_lo);
  key_.high_split.design(rate_, f_hi);
  static constexpr const char* kNames[3][3] = {{"low_threshold_db", "low_ratio", "low_gain_db"},
                                               {"mid_threshold_db", "mid_ratio", "mid_gain_db"},
                                               {"high_threshold_db", "high_ratio", "high_gain_db"}};
  for (std::size_t b = 0; b < 3; ++b) {
    bands_[b].threshold = fx::read(params, kNames[b][0], -20.0f);
    bands_[b].ratio = dsp::fmaxf(fx::read(params, kNames[b][1], 2.0f), 1.0f);
    bands_[b].gain = fx::db_to_gain(fx::read(params, kNames[b][2], 0.0f));
  }
  attack_ = fx::env_coef(dsp::fmaxf(fx::read(params, "attack_ms", 15.0f), 0.01f) * 0.001f, rate_);
  release_ = fx::env_coef(dsp::fmaxf(fx::read(params, "release_ms", 150.0f), 0.01f) * 0.001f, rate_);
}

void Multiband::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  const std::size_t n = std::min(left.size(), right.size());
  const fx::Key key = fx::key_of(ctx, n);
  std::array<float, 3> peak{};
  tap::Ring& in_ring = traces_.tap->ring(6);
  tap::Ring& out_ring = traces_.tap->ring(7);
  // The rings get each chunk in one write (an atomic store per sample would also make the
  // compiler reload the sections after every one).
  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> in_mono, out_mono;
  // The three bands' detectors in the lanes of one vector (lane 3 rides along unused); every
  // lane does the arithmetic the scalar detector did, with the gain's exponential in vectors.
  const Frame threshold = {bands_[0].threshold, bands_[1].threshold, bands_[2].threshold, 0.0f};
  const Frame slope = {1.0f - 1.0f / bands_[0].ratio, 1.0f - 1.0f / bands_[1].ratio,
                       1.0f - 1.0f / bands_[2].ratio, 0.0f};
  const Frame make_up = {bands_[0].gain, bands_[1].gain, bands_[2].gain, 0.0f};
  const Frame attack = splat(attack_), release = splat(release_);
  Frame reduction = {bands_[0].reduction, bands_[1].reduction, bands_[2].reduction, 0.0f};
  MultibandQuadSplit low_split = MultibandQuadSplit::of(sig_.low_split.low, sig_.low_split.high);
  MultibandQuadSplit phase = MultibandQuadSplit::of(sig_.phase.low, sig_.phase.high);
  MultibandQuadSplit high_split = MultibandQuadSplit::of(sig_.high_split.low, sig_.high_split.high);
  Frame most = {peak[0], peak[1], peak[2], 0.0f};
  std::array<std::array<float, kChunk>, 3> level_trace, reduction_trace;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const std::size_t len = std::min(kChunk, n - chunk);
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t i = chunk + j;
      in_mono[j] = 0.5f * (left[i] + right[i]);
      // As sig_.split: the low crossover, the low band's all-pass (the sum of the upper
      // crossover's two paths) and the upper crossover, each crossover one step of both paths.
      const Frame lo_hi = low_split.step(frame(left[i], right[i]));
      const Frame phased = phase.step(__builtin_shufflevector(lo_hi, lo_hi, 0, 1, 0, 1));
      const Frame mid_high = high_split.step(__builtin_shufflevector(lo_hi, lo_hi, 2, 3, 2, 3));
      const Bands split = {__builtin_shufflevector(phased, phased, 0, 1, 0, 1) +
                               __builtin_shufflevector(phased, phased, 2, 3, 2, 3),
                           __builtin_shufflevector(mid_high, mid_high, 0, 1, 0, 1),
                           __builtin_shufflevector(mid_high, mid_high, 2, 3, 2, 3)};
      Frame level;
      if (key) {
        const Bands k = key_.split(frame(key.left[i], key.right[i]));
        level = Frame{frame_peak(k.low), frame_peak(k.mid), frame_peak(k.high), 0.0f};
      } else {
        level = Frame{frame_peak(split.low), frame_peak(split.mid), frame_peak(split.high), 0.0f};
      }
      most = level > most ? level : most;
      const Frame floored = level > splat(1e-9f) ? level : splat(1e-9f);
      const Frame db = 20.0f * (fast_log2(floored) * 0.301029996f);
      Frame over = db - threshold;
      over = over > 0.0f ? over : splat(0.0f);
      const Frame target = over * slope;
      const Frame r = target + (target > reduction ? attack : release) * (reduction - target);
      reduction = frame_abs(r) < splat(1e-20f) ? splat(0.0f) : r;
      const Frame g = make_up * vec::exp(-reduction * 0.115129255f);
      const Frame out = split.low * g[0] + split.mid * g[1] + split.high * g[2];
      for (std::size_t b = 0; b < 3; ++b) {
        level_trace[b][j] = level[b];
        reduction_trace[b][j] = reduction[b];
      }
      left[i] = out[0];
      right[i] = out[1];
      out_mono[j] = 0.5f * (out[0] + out[1]);
    }
    for (std::size_t b = 0; b < 3; ++b) {
      traces_.push_run(3 + b, level_trace[b].data(), len);
      traces_.push_run(b, reduction_trace[b].data(), len);
    }
    in_ring.write(std::span<const float>(in_mono.data(), len));
    out_ring.write(std::span<const float>(out_mono.data(), len));
  }
  for (std::size_t b = 0; b < 3; ++b) {
    bands_[b].reduction = reduction[b];
    peak[b] = most[b];
  }
  low_split.store(sig_.low_split.low, sig_.low_split.high);
  phase.store(sig_.phase.low, sig_.phase.high);
  high_split.store(sig_.high_split.low, sig_.high_split.high);
  // Filter memories that have died away are set to exactly 0, so silence never turns into
  // subnormal numbers.
  for (Split* s : {&sig_.low_split, &sig_.high_split, &sig_.phase}) s->settle();
  for (Split* s : {&key_.low_split, &key_.high_split}) s->settle();
  for (std::size_t b = 0; b < 3; ++b) {
    traces_.tap->set_bin(b, bands_[b].reduction);
    traces_.tap->set_bin(3 + b, n == 0 ? -180.0f : fx::level_db(peak[b]));
  }
}

void Multiband::reset() noexcept {
  for (Band& b : bands_) b.reduction = 0.0f;
  for (Split* s : {&sig_.low_split, &sig_.high_split, &sig_.phase, &key_.low_split, &key_.high_split})
    s->clear();
}

}  // namespace dsp::more
