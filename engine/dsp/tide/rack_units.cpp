#include "engine/dsp/tide/rack_units.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/biquad.h"
#include "engine/dsp/tide/filters.h"
#include "engine/tempo/tempo_map.h"

namespace dsp::tide::fx {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

std::size_t next_pow2(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Linear read of a power-of-two ring at a delay of d samples behind write index w.
inline float ring_read(const std::vector<float>& buf, std::size_t w, float d) noexcept {
  const std::size_t n = buf.size(), mask = n - 1;
  const float p = float(w) + float(n) - d;
  const std::size_t i = std::size_t(p);
  const float a = buf[i & mask];
  return a + (p - float(i)) * (buf[(i + 1) & mask] - a);
}

// A unit whose processing this build does not have yet: it passes the signal unchanged,
// so patches that switch it on still play (without its effect).
class Passthrough final : public Unit {
 public:
  void prepare(float, std::size_t) override {}
  void reset() noexcept override {}
  void run(std::span<const float>, std::span<float>, std::span<float>, const UnitCtx&) noexcept override {}
};

// The Tide filter as a rack unit: lp, hp, bp, notch.
class RackFilter final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override { filter_.prepare(sample_rate); }
  void reset() noexcept override { filter_.reset(); }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    static constexpr std::uint32_t kTypes[4] = {filter::Lp12, filter::Hp12, filter::Bp, filter::Notch};
    filter::FilterParams p;
    p.type = kTypes[std::min<std::uint32_t>(std::uint32_t(std::max(s[0], 0.0f)), 3)];
    p.cutoff = s[1];
    p.res = s[2];
    p.mix = s[3];
    filter_.process(p, left, right);
  }

 private:
  filter::Filter filter_;
};

// Chorus (two voices a half cycle apart) and flanger (one voice): modulated delay lines
// with feedback; the right channel's LFO runs a quarter cycle ahead.
class ModDelay final : public Unit {
 public:
  explicit ModDelay(std::uint32_t voices) : voices_(voices) {}
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    const std::size_t n = next_pow2(std::size_t(std::floor(0.07f * sample_rate)) + 8);
    line_[0].assign(n, 0.0f);
    line_[1].assign(n, 0.0f);
    write_ = 0;
  }
  void reset() noexcept override {
    for (auto& l : line_) std::fill(l.begin(), l.end(), 0.0f);
    phase_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    if (line_[0].empty()) return;
    const float base = rate_ * s[2] * 0.001f, depth = rate_ * s[1] * 0.001f;
    const float inc = s[0] / rate_, feedback = s[3], mix = s[4];
    const std::size_t L = line_[0].size(), mask = L - 1;
    const float M = float(L - 4);
    float phase = phase_;
    for (std::size_t i = 0; i < left.size(); ++i) {
      phase += inc;
      if (phase >= 1) phase -= 1;
      for (int c = 0; c < 2; ++c) {
        float& x = c ? right[i] : left[i];
        const float ph = phase + (c ? 0.25f : 0.0f);
        float wet = 0;
        for (std::uint32_t v = 0; v < voices_; ++v) {
          const float d =
              std::clamp(base + depth * (0.5f + 0.5f * std::sin(kTwoPi * (ph + 0.5f * float(v)))), 1.0f, M);
          wet += ring_read(line_[c], write_, d);
        }
        wet /= float(voices_);
        line_[c][write_ & mask] = x + feedback * wet + 1e-20f;
        x += mix * (wet - x);
      }
      write_ = (write_ + 1) & mask;
    }
    phase_ = phase;
  }

 private:
  std::uint32_t voices_;
  std::vector<float> line_[2];
  std::size_t write_ = 0;
  float rate_ = 48000;
  float phase_ = 0;
};

class Phaser final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override { rate_ = sample_rate; }
  void reset() noexcept override {
    for (auto& c : z_) c.fill(0);
    last_[0] = last_[1] = 0;
    phase_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    const std::size_t n = left.size();
    if (n == 0 || rate_ <= 0) return;
    const float fmax = 0.45f * rate_;
    auto coef = [&](float p) {
      const float f = std::clamp(s[2] * std::exp2(2 * s[1] * std::sin(kTwoPi * p)), 20.0f, fmax);
      const float k = std::tan(std::numbers::pi_v<float> * f / rate_);
      return (k - 1) / (k + 1);
    };
    const float p0 = phase_, p1 = p0 + s[0] * float(n) / rate_;
    const std::size_t stages = std::clamp<std::size_t>(std::size_t(std::max(s[5], 0.0f)), 2, 8);
    const float feedback = s[3], mix = s[4];
    for (int c = 0; c < 2; ++c) {
      const float off = c ? 0.25f : 0.0f;
      float a = coef(p0 + off);
      const float da = (coef(p1 + off) - a) / float(n);
      float* x = c ? right.data() : left.data();
      auto& z = z_[c];
      for (std::size_t i = 0; i < n; ++i) {
        a += da;
        float u = x[i] + feedback * last_[c];
        for (std::size_t st = 0; st < stages; ++st) {
          const float y = a * u + z[st];
          z[st] = u - a * y + 1e-20f;
          u = y;
        }
        last_[c] = u;
        x[i] = (1 - mix / 2) * x[i] + mix * u / 2;
      }
    }
    phase_ = p1 - std::floor(p1);
  }

 private:
  std::array<std::array<float, 8>, 2> z_{};
  float last_[2] = {};
  float rate_ = 0;
  float phase_ = 0;
};

class Eq3 final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    designed_.fill(NAN);
  }
  void reset() noexcept override {
    for (auto& ch : sections_)
      for (Biquad& b : ch) b.s1 = b.s2 = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    bool changed = false;
    for (std::size_t i = 0; i < 7; ++i) changed |= !(designed_[i] == s[i]);
    if (changed) {
      std::copy_n(s.begin(), 7, designed_.begin());
      for (auto& ch : sections_) {
        ch[0].set(BiquadKind::LowShelf, rate_, s[0], 0.707f, s[1]);
        ch[1].set(BiquadKind::Peak, rate_, s[2], std::max(s[4], 0.05f), s[3]);
        ch[2].set(BiquadKind::HighShelf, rate_, s[5], 0.707f, s[6]);
      }
    }
    for (Biquad& b : sections_[0]) b.process(left);
    for (Biquad& b : sections_[1]) b.process(right);
  }

 private:
  std::array<std::array<Biquad, 3>, 2> sections_{};
  std::array<float, 7> designed_{};
  float rate_ = 48000;
};

// Stereo echo: time or tempo-synced note value, feedback through high- and low-pass
// filters, optional ping-pong and diffusion, and ducking while the dry signal plays.
// Settings: time_ms, sync, feedback, ping_pong, low_cut, high_cut, mix, diffusion, duck.
class Delay final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    const std::size_t n = next_pow2(std::size_t(std::floor(4.1f * sample_rate)) + 8);
    line_[0].assign(n, 0.0f);
    line_[1].assign(n, 0.0f);
    const float f = sample_rate / 48000;
    for (int i = 0; i < 4; ++i) {
      static constexpr float kLens[4] = {347, 389, 113, 131};
      diff_[i].assign(std::max<std::size_t>(std::size_t(std::floor(kLens[i] * f)), 1), 0.0f);
    }
    write_ = 0;
    designed_low_ = 0;
    delay_ = 0;
  }
  void reset() noexcept override {
    for (auto& l : line_) std::fill(l.begin(), l.end(), 0.0f);
    for (auto& d : diff_) std::fill(d.begin(), d.end(), 0.0f);
    for (auto& b : filters_) b.s1 = b.s2 = 0;
    delay_ = 0;
    duck_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    if (line_[0].empty()) return;
    const std::size_t sync = std::min<std::size_t>(std::size_t(std::max(s[1], 0.0f)), 15);
    const float bpm = float(std::max(ctx.block.bpm, 1.0));
    const float ms = sync ? 60000.0f / bpm * kNoteBeats[sync] : s[0];
    const float target = std::clamp(ms * 0.001f * rate_, 1.0f, float(line_[0].size() - 4));
    if (delay_ <= 0) delay_ = target;
    if (designed_low_ != s[4] || designed_high_ != s[5]) {
      designed_low_ = s[4];
      designed_high_ = s[5];
      for (int c = 0; c < 2; ++c) {
        filters_[c].set(BiquadKind::HighPass, rate_, s[4], 0.707f, 0);
        filters_[2 + c].set(BiquadKind::LowPass, rate_, s[5], 0.707f, 0);
      }
    }
    const float feedback = s[2], mix = s[6], diffusion = s[7], duck = s[8];
    const bool ping = s[3] > 0.5f;
    const std::size_t mask = line_[0].size() - 1;
    const float glide = 1 - std::exp(-1.0f / (0.05f * rate_));  // 50 ms delay-time glide
    const float duck_att = 1 - std::exp(-1.0f / (0.01f * rate_)),
                duck_rel = 1 - std::exp(-1.0f / (0.25f * rate_));
    for (std::size_t i = 0; i < left.size(); ++i) {
      delay_ += (target - delay_) * glide;
      float wl = ring_read(line_[0], write_, delay_), wr = ring_read(line_[1], write_, delay_);
      if (diffusion > 0) {
        wl = allpass(0, allpass(2, wl, 0.6f * diffusion), 0.6f * diffusion);
        wr = allpass(1, allpass(3, wr, 0.6f * diffusion), 0.6f * diffusion);
        ++diff_pos_;
      }
      const float fl = filters_[2].step(filters_[0].step(wl)), fr = filters_[3].step(filters_[1].step(wr));
      const float dl = left[i], dr = right[i];
      if (ping) {
        line_[0][write_] = (dl + dr) * 0.5f + feedback * fr + 1e-20f;
        line_[1][write_] = feedback * fl + 1e-20f;
      } else {
        line_[0][write_] = dl + feedback * fl + 1e-20f;
        line_[1][write_] = dr + feedback * fr + 1e-20f;
      }
      write_ = (write_ + 1) & mask;
      const float level = std::max(std::abs(dl), std::abs(dr));
      duck_ += (level - duck_) * (level > duck_ ? duck_att : duck_rel);
      const float g = 1 - duck * std::min(duck_ * 4, 1.0f);
      // The dry signal stays at full level; the echoes come in at `mix`.
      left[i] = dl + mix * fl * g;
      right[i] = dr + mix * fr * g;
    }
  }

 private:
  float allpass(int k, float x, float g) noexcept {
    std::vector<float>& b = diff_[k];
    float& z = b[diff_pos_ % b.size()];
    const float y = z - g * x;
    z = x + g * y;
    return y;
  }
  std::vector<float> line_[2];
  std::vector<float> diff_[4];
  std::size_t write_ = 0, diff_pos_ = 0;
  std::array<Biquad, 4> filters_{};
  float designed_low_ = 0, designed_high_ = 0;
  float rate_ = 48000;
  float delay_ = 0, duck_ = 0;
};

// Beat position of a block's first frame: the song position while the transport plays (through
// the tempo map when there is one), else the unit's own free-running phase.
double start_beat(const UnitCtx& ctx, double phase) noexcept {
  const BlockCtx& b = ctx.block;
  if (!b.playing) return phase;
  const double seconds = double(b.position) / ctx.sample_rate;
  return b.tempo_map ? b.tempo_map->sec_to_beat(seconds) : seconds * b.bpm / 60.0;
}

float rate_beats(float setting) noexcept {
  return kNoteBeats[std::clamp<std::size_t>(std::size_t(std::max(setting, 0.0f)), 1, 15)];
}

// Tempo-synced gate playing one of eight 16-step patterns.
// Settings: rate, pattern, depth, smooth, mix.
class Gate final : public Unit {
 public:
  void prepare(float, std::size_t) override {}
  void reset() noexcept override {
    phase_ = 0;
    gain_ = 1;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    static constexpr std::uint16_t kPatterns[8] = {0b1010101010101010, 0b1111111111111111, 0b0011001100110011,
                                                   0b1011101110111011, 0b1001001010010010, 0b1101011011010110,
                                                   0b1011010110100111, 0b1110110111101010};
    const float sr = ctx.sample_rate;
    const double bps = std::max(ctx.block.bpm, 1.0) / 60.0;
    const float r = rate_beats(s[0]);
    const std::uint16_t pattern = kPatterns[std::min<std::size_t>(std::size_t(std::max(s[1], 0.0f)), 7)];
    const float step_seconds = float(r / bps);
    const float B = std::exp(-1.0f / (sr * (s[3] * step_seconds * 0.4f + 0.001f)));
    double beat = start_beat(ctx, phase_);
    for (std::size_t i = 0; i < left.size(); ++i) {
      const double F = beat / r;
      const double fl = std::floor(F);
      const std::size_t step = std::size_t(std::int64_t(fl) & 15);
      const bool open = F - fl < 0.8 && (pattern >> (15 - step)) & 1u;
      const float target = open ? 1.0f : 1.0f - s[2];
      gain_ += (1 - B) * (target - gain_);
      const float g = 1 + s[4] * (gain_ - 1);
      left[i] *= g;
      right[i] *= g;
      beat += bps / sr;
    }
    phase_ = ctx.block.playing ? 0.0 : beat;
  }
  void meters(std::span<float, 8> out) const noexcept override { out[0] = gain_; }

 private:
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
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    const float sr = ctx.sample_rate;
    const double bps = std::max(ctx.block.bpm, 1.0) / 60.0;
    const float r = rate_beats(s[0]);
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
          case 0: q = std::pow(std::min(1.6f * p, 1.0f), 1.6f); break;
          case 1: q = std::clamp((p - 0.3f) * 4, 0.0f, 1.0f); break;
          case 2: q = p * p; break;
          case 3: q = std::pow(1 - p, 1.5f); break;
          case 4: {
            const float v = std::sin(std::numbers::pi_v<float> * p);
            q = v * v;
            break;
          }
          case 5: q = p < 0.5f ? 1.0f : 0.0f; break;
          default: q = 0.5f + 0.5f * std::cos(kTwoPi * p);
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

 private:
  double phase_ = 0;
  float gain_ = 1;
  float key_level_ = 0;
  bool key_active_ = false;
};

}  // namespace

Rack::Rack() {
  for (std::size_t u = 0; u < kRackUnits; ++u) order_[u] = std::uint8_t(u);
  pending_order_ = order_;
  for (auto& u : units_) u = std::make_unique<Passthrough>();
  units_[1] = std::make_unique<RackFilter>();
  units_[2] = std::make_unique<ModDelay>(2);
  units_[3] = std::make_unique<Phaser>();
  units_[4] = std::make_unique<ModDelay>(1);
  units_[5] = std::make_unique<Eq3>();
  units_[7] = std::make_unique<Delay>();
  units_[13] = std::make_unique<Gate>();
  units_[16] = std::make_unique<Pump>();
}

void Rack::prepare(float sample_rate, std::size_t max_block, std::span<const float, kRows> params) {
  sample_rate_ = sample_rate;
  for (auto& u : units_) u->prepare(sample_rate, max_block);
  for (auto& u : units_) u->reset();
  fade_.fill(0);
  gain_ = 1;
  if (pending_) order_ = pending_order_;
  pending_ = false;
  std::array<double, kRackUnits> pos{};
  for (std::size_t u = 0; u < kRackUnits; ++u) pos[u] = params[RACK_BASE + RACK_OFFSETS[u] + 1];
  const Order order = order_by_position(pos);
  configure(params, order, false);
}

void Rack::reset() noexcept {
  for (auto& u : units_) u->reset();
  fade_.fill(0);
  gain_ = 1;
  if (pending_) order_ = pending_order_;
  pending_ = false;
}

void Rack::set_order(const Order& order, bool at_once) noexcept {
  if (order == order_) return;
  if (at_once) {
    order_ = order;
    pending_ = false;
  } else {
    pending_order_ = order;
    pending_ = true;
  }
}

void Rack::configure(std::span<const float, kRows> params, const Order& order, bool smooth) noexcept {
  set_order(order, !smooth);
  for (std::size_t u = 0; u < kRackUnits; ++u) {
    const std::size_t first = RACK_BASE + RACK_OFFSETS[u] + 2, end = RACK_BASE + RACK_OFFSETS[u + 1];
    units_[u]->configure(params.subspan(first, end - first));
  }
}

void Rack::process(std::span<const float, kRackRows> params, std::span<float> left, std::span<float> right,
                   const BlockCtx& block, float note_hz) noexcept {
  const std::size_t n = std::min(left.size(), kMaxFrames);
  if (n == 0) return;
  left = left.first(n);
  right = right.first(n);
  const float step = float(n) / (0.008f * sample_rate_);
  const UnitCtx ctx{block, sample_rate_, note_hz};
  const Order order = order_;
  for (std::size_t s = 0; s < kRackUnits; ++s) {
    const std::size_t u = order[s];
    const bool on = params[RACK_OFFSETS[u]] > 0.5f;
    const float f = fade_[u];
    if (!on && f <= 0) continue;
    if (on && f <= 0) units_[u]->reset();
    float f2 = std::clamp(on ? f + step : f - step, 0.0f, 1.0f);
    if (f2 < 1e-5f) f2 = 0;
    if (f2 > 1 - 1e-5f) f2 = 1;
    fade_[u] = f2;
    const auto settings = params.subspan(RACK_OFFSETS[u] + 2, RACK_OFFSETS[u + 1] - RACK_OFFSETS[u] - 2);
    if (f >= 1 && f2 >= 1) {
      units_[u]->run(settings, left, right, ctx);
      continue;
    }
    float dry_l[kMaxFrames] = {}, dry_r[kMaxFrames] = {};
    std::copy(left.begin(), left.end(), dry_l);
    std::copy(right.begin(), right.end(), dry_r);
    units_[u]->run(settings, left, right, ctx);
    for (std::size_t k = 0; k < n; ++k) {
      const float g = f + (f2 - f) * float(k + 1) / float(n);
      left[k] = dry_l[k] + (left[k] - dry_l[k]) * g;
      right[k] = dry_r[k] + (right[k] - dry_r[k]) * g;
    }
  }
  if (pending_ || gain_ < 1) {
    const bool was_pending = pending_;
    const float d = float(n) / (0.004f * sample_rate_);
    float g2 = std::clamp(pending_ ? gain_ - d : gain_ + d, 0.0f, 1.0f);
    // A 4 ms fade is a whole number of 64-frame calls at the usual rates; float steps must
    // not leave a sliver that costs one more call.
    if (g2 < 1e-5f) g2 = 0;
    if (g2 > 1 - 1e-5f) g2 = 1;
    for (std::size_t k = 0; k < n; ++k) {
      const float g = gain_ + (g2 - gain_) * float(k + 1) / float(n);
      left[k] *= g;
      right[k] *= g;
    }
    gain_ = g2;
    if (g2 <= 0) {
      pending_ = false;
      if (was_pending) order_ = pending_order_;
    }
  }
}

}  // namespace dsp::tide::fx
