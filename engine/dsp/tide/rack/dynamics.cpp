#include "engine/dsp/tide/rack/dynamics.h"

#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/compressor.h"
#include "engine/dsp/constants.h"
#include "engine/model/param_map.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::tide::fx {

namespace {

// Three bands split at 120 Hz and 2500 Hz (fourth-order Linkwitz-Riley), one level detector
// per band shared by both channels, and the squash curve per band.
class Ott {
 public:
  void prepare(float sample_rate) noexcept {
    rate_ = sample_rate;
    for (auto& ch : sections_)
      for (std::size_t k = 0; k < 8; ++k)
        ch[k].set(k % 4 < 2 ? BiquadKind::LowPass : BiquadKind::HighPass, sample_rate,
                  k < 4 ? 120.0f : 2500.0f, 0.707f, 0);
  }
  void reset() noexcept {
    for (auto& ch : sections_)
      for (Biquad& b : ch) b.clear();
    level_.fill(-90);
  }
  void process(std::span<float> left, std::span<float> right, float amount, float attack_ms, float release_ms,
               float makeup, float mix) noexcept {
    static constexpr float kTime[3] = {3.0f, 1.0f, 0.4f};
    float att[3], rel[3];
    for (int b = 0; b < 3; ++b) {
      att[b] = std::exp(-1 / (std::max(attack_ms * kTime[b], 0.01f) * 0.001f * rate_));
      rel[b] = std::exp(-1 / (std::max(release_ms * kTime[b], 0.01f) * 0.001f * rate_));
    }
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      float band[2][3];
      const float x[2] = {left[i], right[i]};
      for (int c = 0; c < 2; ++c) {
        auto& s = sections_[c];
        band[c][0] = s[1].step(s[0].step(x[c]));
        const float above = s[3].step(s[2].step(x[c]));
        band[c][1] = s[5].step(s[4].step(above));
        band[c][2] = s[7].step(s[6].step(above));
      }
      float g[3];
      for (int b = 0; b < 3; ++b) {
        const float peak = std::max({std::abs(band[0][b]), std::abs(band[1][b]), 1e-9f});
        const float v = 20 * std::log10(peak);
        level_[b] = v + (level_[b] - v) * (v > level_[b] ? att[b] : rel[b]);
        g[b] = std::exp2(amount * ott_curve(level_[b]) * 0.16609640f);  // 10^(dB / 20)
      }
      for (int c = 0; c < 2; ++c) {
        const float y = makeup * (band[c][0] * g[0] + band[c][1] * g[1] + band[c][2] * g[2]);
        (c ? right[i] : left[i]) = x[c] + mix * (y - x[c]);
      }
    }
  }
  const std::array<float, 3>& level() const noexcept { return level_; }

 private:
  std::array<std::array<Biquad, 8>, 2> sections_{};
  float rate_ = 48000;
  std::array<float, 3> level_ = {-90, -90, -90};
};

class OttUnit final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override { ott_.prepare(sample_rate); }
  void reset() noexcept override { ott_.reset(); }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    amount_ = s[0];
    ott_.process(left, right, s[0], s[1], s[2], std::pow(10.0f, s[3] / 20), s[4]);
  }
  // Band filters and level followers: nothing is held back.
  float longest_silent_gap(std::span<const float>) const noexcept override { return 0.0f; }
  void meters(std::span<float, 8> out) const noexcept override {
    for (std::size_t b = 0; b < 3; ++b) {
      out[b] = ott_.level()[b];
      out[3 + b] = ott_curve(ott_.level()[b]) * amount_;
    }
  }

 private:
  Ott ott_;
  float amount_ = 0;
};

// The one-band compressor device or the squash; the compressor takes its five settings
// through configure (unmodulated), the squash reads its settings each block.
class Comp final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    compressor_.prepare(sample_rate, std::uint32_t(kMaxFrames));
    ott_.prepare(sample_rate);
    configured_.fill(std::numeric_limits<float>::quiet_NaN());
    // Built here (engine thread) so that configure only overwrites values.
    settings_ = {{"threshold_db", -18}, {"ratio", 3},   {"attack_ms", 10}, {"release_ms", 120},
                 {"makeup_db", 0},      {"knee_db", 6}, {"mix", 1}};
  }
  void reset() noexcept override {
    compressor_.reset();
    ott_.reset();
  }
  void configure(std::span<const float> s) noexcept override {
    if (s.size() < 8 || settings_.empty()) return;
    bool same = true;
    for (std::size_t k = 0; k < 5; ++k) same = same && configured_[k] == s[2 + k];
    if (same) return;
    static constexpr const char* kNames[5] = {"threshold_db", "ratio", "attack_ms", "release_ms",
                                              "makeup_db"};
    for (std::size_t k = 0; k < 5; ++k) {
      configured_[k] = s[2 + k];
      settings_.find(kNames[k])->second = double(s[2 + k]);
    }
    compressor_.set_params(settings_);
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    if (s[0] >= 0.5f) {
      ott_.process(left, right, s[1], s[4], s[5], std::pow(10.0f, s[6] / 20), s[7]);
      return;
    }
    const std::size_t n = std::min({left.size(), right.size(), kMaxFrames});
    float wl[kMaxFrames], wr[kMaxFrames];
    std::copy_n(left.begin(), n, wl);
    std::copy_n(right.begin(), n, wr);
    compressor_.process(std::span<float>(wl, n), std::span<float>(wr, n), ctx.block);
    const float mix = s[7];
    for (std::size_t i = 0; i < n; ++i) {
      left[i] += (wl[i] - left[i]) * mix;
      right[i] += (wr[i] - right[i]) * mix;
    }
  }

 private:
  builtin::Compressor compressor_;
  Ott ott_;
  ParamMap settings_;
  std::array<float, 5> configured_{};
};

// Beat position of a block's first frame: the song position while the transport plays (through
// the tempo map when there is one), else the unit's own free-running phase.
double start_beat(const UnitCtx& ctx, double phase) noexcept {
  const BlockCtx& b = ctx.block;
  if (!b.playing) return phase;
  const double seconds = double(b.position) / ctx.sample_rate;
  return b.tempo_map ? b.tempo_map->sec_to_beat(seconds) : seconds * beats_per_second(b);
}

// Tempo-synced gate playing one of eight 16-step patterns.
// Settings: rate, pattern, depth, smooth, mix.
class Gate final : public Unit {
 public:
  static constexpr std::uint16_t kPatterns[8] = {0b1010101010101010, 0b1111111111111111, 0b0011001100110011,
                                                 0b1011101110111011, 0b1001001010010010, 0b1101011011010110,
                                                 0b1011010110100111, 0b1110110111101010};

  void prepare(float, std::size_t) override {}
  void reset() noexcept override {
    phase_ = 0;
    gain_ = 1;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    const float sr = ctx.sample_rate;
    const double bps = beats_per_second(ctx.block);
    const float r = note_beats(std::clamp(s[0], 1.0f, 15.0f));
    const std::uint16_t pattern = pattern_of(s);
    const float step_seconds = float(r / bps);
    const float B = std::exp(-1.0f / (sr * (s[3] * step_seconds * 0.4f + 0.001f)));
    double beat = start_beat(ctx, phase_);
    const double beat_step = bps / sr;
    const float depth = s[2], mix = s[4];
    float gain = gain_;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const double F = beat / r;
      // floor(F) through the integer conversion rather than the library call.
      const std::int64_t whole = std::int64_t(F);
      const bool below = double(whole) > F;
      const double fl = double(whole) - (below ? 1.0 : 0.0);
      const std::size_t step = std::size_t((whole - (below ? 1 : 0)) & 15);
      const bool open = F - fl < 0.8 && (pattern >> (15 - step)) & 1u;
      const float target = open ? 1.0f : 1.0f - depth;
      gain += (1 - B) * (target - gain);
      const float g = 1 + mix * (gain - 1);
      left[i] *= g;
      right[i] *= g;
      beat += beat_step;
    }
    gain_ = gain;
    phase_ = ctx.block.playing ? 0.0 : beat;
  }
  void meters(std::span<float, 8> out) const noexcept override { out[0] = gain_; }
  // A closed step turns a tail down, below the silent level when it is faint, until the
  // pattern opens again: the longest closed stretch (the last fifth of the open step before
  // it included, the runs counted round the pattern's end) at the slowest tempo, and five of
  // the edge's time constants for the gain to come back up.
  float longest_silent_gap(std::span<const float> s) const noexcept override {
    if (!(s[2] * s[4] > 0)) return 0.0f;  // nothing turned down
    const std::uint16_t pattern = pattern_of(s);
    int closed = 0, longest = 0;
    for (int k = 0; k < 32; ++k) {
      closed = (pattern >> (15 - (k & 15))) & 1u ? 0 : closed + 1;
      longest = std::max(longest, closed);
    }
    const float step_seconds = float(note_beats(std::clamp(s[0], 1.0f, 15.0f)) / kSlowestBeatsPerSecond);
    const float edge_seconds = s[3] * step_seconds * 0.4f + 0.001f;
    return (0.2f + float(std::min(longest, 16))) * step_seconds + 5 * edge_seconds;
  }

 private:
  static std::uint16_t pattern_of(std::span<const float> s) noexcept {
    return kPatterns[std::min<std::size_t>(std::size_t(std::max(s[1], 0.0f)), 7)];
  }

  double phase_ = 0;
  float gain_ = 1;
};

// Tempo-synced volume shaper, or a ducker following the sidechain key.
// Settings: rate, shape, depth, smooth, mix, trigger.
class Pump final : public Unit {
 public:
  void prepare(float, std::size_t) override {}
  void reset() noexcept override {
    phase_ = 0;
    gain_ = 1;
    key_level_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    const float sr = ctx.sample_rate;
    const double bps = beats_per_second(ctx.block);
    const float r = note_beats(std::clamp(s[0], 1.0f, 15.0f));
    const float A = std::exp(-1.0f / ((s[3] * 0.03f + 0.0015f) * sr));
    const auto& key = ctx.block.sidechain;
    const bool keyed = key && !key->left.empty() && s.size() > 5 && s[5] > 0.5f;
    const float up = std::exp(-1.0f / (sr * 0.002f)), down = std::exp(-1.0f / (sr * (s[3] * 0.4f + 0.06f)));
    const std::size_t shape = std::size_t(std::max(s[1], 0.0f));
    const float depth = s[2];
    double beat = start_beat(ctx, phase_);
    for (std::size_t i = 0; i < left.size(); ++i) {
      float target = 1;
      if (keyed) {
        const float kl = i < key->left.size() ? std::abs(key->left[i]) : 0.0f;
        const float kr = i < key->right.size() ? std::abs(key->right[i]) : 0.0f;
        const float k = std::max(kl, kr);
        const float c = k > key_level_ ? up : down;
        key_level_ += (k - key_level_) * (1 - c);
        target = 1 - depth * std::min(4 * key_level_, 1.0f);
      } else {
        const double F = beat / r;
        const float p = std::clamp(float(F - std::trunc(F)), 0.0f, 1.0f);
        float q = 0;
        switch (shape) {
          case 0:
            q = std::pow(std::min(1.6f * p, 1.0f), 1.6f);
            break;
          case 1:
            q = std::clamp((p - 0.3f) * 4, 0.0f, 1.0f);
            break;
          case 2:
            q = p * p;
            break;
          case 3:
            q = std::pow(1 - p, 1.5f);
            break;
          case 4: {
            const float v = std::sin(std::numbers::pi_v<float> * p);
            q = v * v;
            break;
          }
          case 5:
            q = p < 0.5f ? 1.0f : 0.0f;
            break;
          default:
            q = 0.5f + 0.5f * std::cos(kTwoPi * p);
        }
        target = 1 - depth * (1 - q);
      }
      gain_ += (1 - A) * (target - gain_);
      const float g = 1 + s[4] * (gain_ - 1);
      left[i] *= g;
      right[i] *= g;
      beat += bps / sr;
    }
    key_active_ = keyed;
    phase_ = ctx.block.playing ? 0.0 : beat;
  }
  void meters(std::span<float, 8> out) const noexcept override {
    out[0] = gain_;
    out[1] = key_active_ ? 1.0f : 0.0f;
  }
  // A ducked stretch turns a tail down, below the silent level when it is faint, until the
  // shape is back at its top: the part of a cycle each shape spends below it at the slowest
  // tempo, and five of the smoothing's time constants. Following the key, it ducks for as
  // long as the key sounds: no bound.
  float longest_silent_gap(std::span<const float> s) const noexcept override {
    if (!(s[2] * s[4] > 0)) return 0.0f;  // nothing turned down
    if (s.size() > 5 && s[5] > 0.5f) return -1.0f;
    // Sidechain, hard duck, swell, reverse, offbeat, chop, tremolo.
    static constexpr float kBelowTop[7] = {0.625f, 0.55f, 1, 1, 1, 0.5f, 1};
    const std::size_t shape = std::min<std::size_t>(std::size_t(std::max(s[1], 0.0f)), 6);
    const float cycle_seconds = float(note_beats(std::clamp(s[0], 1.0f, 15.0f)) / kSlowestBeatsPerSecond);
    return kBelowTop[shape] * cycle_seconds + 5 * (s[3] * 0.03f + 0.0015f);
  }

 private:
  double phase_ = 0;
  float gain_ = 1;
  float key_level_ = 0;
  bool key_active_ = false;
};

}  // namespace

float ott_curve(float level_db) noexcept {
  const float lift =
      std::min(std::max(-34 - level_db, 0.0f) * 0.6f, 18.0f) * std::clamp((level_db + 80) / 20, 0.0f, 1.0f);
  return lift + std::max(level_db + 16, 0.0f) * -0.75f;
}

std::unique_ptr<Unit> make_comp() { return std::make_unique<Comp>(); }
std::unique_ptr<Unit> make_ott_unit() { return std::make_unique<OttUnit>(); }
std::unique_ptr<Unit> make_gate() { return std::make_unique<Gate>(); }
std::unique_ptr<Unit> make_pump() { return std::make_unique<Pump>(); }

}  // namespace dsp::tide::fx
