#include "engine/dsp/tide/rack/tone.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/constants.h"
#include "engine/dsp/tide/filters.h"

namespace dsp::tide::fx {

namespace {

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
    for (auto& l : line_) size_ring(l, std::size_t(std::floor(0.07f * sample_rate)) + 8);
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
    float a[2], da[2];
    for (int c = 0; c < 2; ++c) {
      const float off = c ? 0.25f : 0.0f;
      a[c] = coef(p0 + off);
      da[c] = (coef(p1 + off) - a[c]) / float(n);
    }
    // Both channels sample by sample: each channel's chain of stages waits on itself, so the
    // two overlap.
    float* const xs[2] = {left.data(), right.data()};
    for (std::size_t i = 0; i < n; ++i) {
      for (int c = 0; c < 2; ++c) {
        float* x = xs[c];
        auto& z = z_[c];
        a[c] += da[c];
        float u = x[i] + feedback * last_[c];
        for (std::size_t st = 0; st < stages; ++st) {
          const float y = a[c] * u + z[st];
          z[st] = u - a[c] * y + 1e-20f;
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
    // The six sections sample by sample, in local copies (a section stepped in place through
    // the buffers would be reloaded every sample, as they might alias): each section's chain
    // waits on itself, so the six overlap. Each section sees the same samples as it would
    // over the whole block.
    std::array<std::array<Biquad, 3>, 2> q = sections_;
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = q[0][2].step(q[0][1].step(q[0][0].step(left[i])));
      right[i] = q[1][2].step(q[1][1].step(q[1][0].step(right[i])));
    }
    sections_ = q;
  }

 private:
  std::array<std::array<Biquad, 3>, 2> sections_{};
  std::array<float, 7> designed_{};
  float rate_ = 48000;
};

}  // namespace

std::unique_ptr<Unit> make_rack_filter() { return std::make_unique<RackFilter>(); }
std::unique_ptr<Unit> make_mod_delay(std::uint32_t voices) { return std::make_unique<ModDelay>(voices); }
std::unique_ptr<Unit> make_phaser() { return std::make_unique<Phaser>(); }
std::unique_ptr<Unit> make_eq3() { return std::make_unique<Eq3>(); }

}  // namespace dsp::tide::fx
