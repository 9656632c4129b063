#include "engine/dsp/tide/rack/tone.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/constants.h"
#include "engine/dsp/fast_trig.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/stereo_biquad.h"
#include "engine/dsp/tide/filters.h"
#include "engine/dsp/tide/rack/lanes.h"
#include "engine/dsp/vector_math.h"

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

// The line writes and the mix of a modulated delay over a run of frames whose reads are done:
// line[i] = x[i] + feedback × wet[i] + 1e-20, then x[i] moves toward wet[i] by `mix`.
inline void mod_delay_write(float* line, float* x, const float* wet, std::size_t n, float feedback,
                            float mix) noexcept {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const vec::V4 in = vec::load(x + i), w = vec::load(wet + i);
    vec::store(line + i, in + feedback * w + 1e-20f);
    vec::store(x + i, in + mix * (w - in));
  }
  for (; i < n; ++i) {
    line[i] = x[i] + feedback * wet[i] + 1e-20f;
    x[i] += mix * (wet[i] - x[i]);
  }
}

// Chorus (two voices a half cycle apart) and flanger (one voice): modulated delay lines
// with feedback; the right channel's LFO runs a quarter cycle ahead.
template <std::uint32_t kVoices>
class ModDelay final : public Unit {
 public:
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
    for (std::size_t at = 0; at < left.size(); at += kMaxFrames) {
      const std::size_t n = std::min(left.size() - at, kMaxFrames);
      piece(s, left.data() + at, right.data() + at, n);
    }
  }

 private:
  // Lane j reads channel j / kVoices for voice j % kVoices.
  static constexpr std::size_t kLanes = 2 * kVoices;

  void piece(std::span<const float> s, float* left, float* right, std::size_t n) noexcept {
    const float base = rate_ * s[2] * 0.001f, depth = rate_ * s[1] * 0.001f;
    const float inc = s[0] / rate_, feedback = s[3], mix = s[4];
    const std::size_t L = line_[0].size(), mask = L - 1;
    const float M = float(L - 4);
    // The LFO phase of every frame, then where each lane reads the lines, four frames at a
    // time: none of it depends on the signal, only the reads themselves do.
    alignas(16) float phases[kMaxFrames];
    float phase = phase_;
    for (std::size_t i = 0; i < n; ++i) {
      phase += inc;
      if (phase >= 1) phase -= 1;
      phases[i] = phase;
    }
    phase_ = phase;
    for (std::size_t i = n; i % 4; ++i) phases[i] = 0;  // the last group's unused frames
    alignas(16) std::int32_t at[kLanes][kMaxFrames], next[kLanes][kMaxFrames];
    alignas(16) float frac[kLanes][kMaxFrames];
    const vec::I4 frame = vec::I4{0, 1, 2, 3} + std::int32_t(write_);
    const vec::I4 wrap = vec::I4{} + std::int32_t(mask);
    vec::V4 shortest = vec::splat<vec::V4>(M);
    for (std::size_t j = 0; j < kLanes; ++j) {
      const float channel = j / kVoices ? 0.25f : 0.0f, voice = 0.5f * float(j % kVoices);
      for (std::size_t i = 0; i < n; i += 4) {
        const vec::V4 t = (vec::load(phases + i) + channel) + voice;
        const vec::V4 d = vec::clamp_to(base + depth * (0.5f + 0.5f * fast_sin_turns(t)), 1.0f, M);
        shortest = d < shortest ? d : shortest;  // padding frames count too: on the safe side
        // As ring_read: the fractional position behind the write index of the frame.
        const vec::V4 p = (vec::to_float((frame + std::int32_t(i)) & wrap) + float(L)) - d;
        const vec::I4 k = __builtin_convertvector(p, vec::I4);
        vec::store(frac[j] + i, p - vec::to_float(k));
        const vec::I4 a = k & wrap, b = (k + 1) & wrap;
        __builtin_memcpy(at[j] + i, &a, sizeof a);
        __builtin_memcpy(next[j] + i, &b, sizeof b);
      }
    }
    float* const lines[2] = {line_[0].data(), line_[1].data()};
    // The voices' reads averaged (the sum starts from the first read rather than from 0,
    // which only differs in the sign of a zero).
    auto wet_at = [&](std::size_t c, std::size_t i) {
      const float* line = lines[c];
      float wet = 0;
      for (std::size_t v = 0; v < kVoices; ++v) {
        const std::size_t j = c * kVoices + v;
        const float a = line[at[j][i]];
        const float r = a + frac[j][i] * (line[next[j][i]] - a);
        wet = v == 0 ? r : wet + r;
      }
      return wet / float(kVoices);
    };
    const float least = std::min({shortest[0], shortest[1], shortest[2], shortest[3]});
    if (least > float(n + 1)) {
      // Every read lies before anything this piece writes: all the reads first, then the
      // writes and the mix four frames at a time, in runs that do not cross the ring's end.
      alignas(16) float wet[2][kMaxFrames];
      for (std::size_t i = 0; i < n; ++i) {
        wet[0][i] = wet_at(0, i);
        wet[1][i] = wet_at(1, i);
      }
      for (std::size_t c = 0; c < 2; ++c) {
        float* const x = c ? right : left;
        float* const line = lines[c];
        const std::size_t first = std::min(n, L - write_);
        mod_delay_write(line + write_, x, wet[c], first, feedback, mix);
        mod_delay_write(line, x + first, wet[c] + first, n - first, feedback, mix);
      }
      write_ = (write_ + n) & mask;
      return;
    }
    std::size_t w = write_;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t c = 0; c < 2; ++c) {
        const float wet = wet_at(c, i);
        float& x = c ? right[i] : left[i];
        lines[c][w] = x + feedback * wet + 1e-20f;
        x += mix * (wet - x);
      }
      w = (w + 1) & mask;
    }
    write_ = w;
  }

  std::vector<float> line_[2];
  std::size_t write_ = 0;
  float rate_ = 48000;
  float phase_ = 0;
};

class Phaser final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    end_.phase = NAN;
  }
  void reset() noexcept override {
    z_.fill(Frame{});
    last_ = Frame{};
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
    // A block that starts at the phase where the last one ended, with the same sweep (no wrap,
    // no change of depth or centre), starts from the coefficients that block ended on.
    float start[2], end[2];
    const bool same = p0 == end_.phase && s[1] == end_.depth && s[2] == end_.center;
    for (int c = 0; c < 2; ++c) {
      const float off = c ? 0.25f : 0.0f;
      start[c] = same ? end_.a[c] : coef(p0 + off);
      end[c] = coef(p1 + off);
      end_.a[c] = end[c];
    }
    end_.phase = p1;
    end_.depth = s[1];
    end_.center = s[2];
    const Frame a = frame(start[0], start[1]);
    const Frame da = (frame(end[0], end[1]) - a) / float(n);
    switch (stages) {
      case 2:
        return sweep<2>(s, left, right, a, da, p1);
      case 3:
        return sweep<3>(s, left, right, a, da, p1);
      case 4:
        return sweep<4>(s, left, right, a, da, p1);
      case 5:
        return sweep<5>(s, left, right, a, da, p1);
      case 6:
        return sweep<6>(s, left, right, a, da, p1);
      case 7:
        return sweep<7>(s, left, right, a, da, p1);
      default:
        return sweep<8>(s, left, right, a, da, p1);
    }
  }

 private:
  // Both channels' chains at once, left and right in the lanes, the stage states in locals
  // (a fixed count of stages keeps them in registers).
  template <std::size_t kStages>
  void sweep(std::span<const float> s, std::span<float> left, std::span<float> right, Frame a, Frame da,
             float p1) noexcept {
    const float feedback = s[3], mix = s[4];
    Frame z[kStages];
    for (std::size_t st = 0; st < kStages; ++st) z[st] = z_[st];
    Frame last = last_;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const Frame x = frame(left[i], right[i]);
      a += da;
      Frame u = x + feedback * last;
      for (std::size_t st = 0; st < kStages; ++st) {
        const Frame y = a * u + z[st];
        z[st] = u - a * y + 1e-20f;
        u = y;
      }
      last = u;
      const Frame out = (1 - mix / 2) * x + mix * u / 2;
      left[i] = out[0];
      right[i] = out[1];
    }
    for (std::size_t st = 0; st < kStages; ++st) z_[st] = z[st];
    last_ = last;
    phase_ = p1 - std::floor(p1);
  }

  // Stage states and the chains' last outputs, left and right in the lanes.
  std::array<Frame, 8> z_{};
  Frame last_{};
  float rate_ = 0;
  float phase_ = 0;
  // The sweep where the last block ended, and the coefficients there.
  struct {
    float phase = NAN, depth = 0, center = 0;
    float a[2] = {};
  } end_;
};

class Eq3 final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    designed_.fill(NAN);
  }
  void reset() noexcept override {
    for (StereoBiquad& b : sections_) b.clear();
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    bool changed = false;
    for (std::size_t i = 0; i < 7; ++i) changed |= !(designed_[i] == s[i]);
    if (changed) {
      std::copy_n(s.begin(), 7, designed_.begin());
      sections_[0].set(BiquadKind::LowShelf, rate_, s[0], 0.707f, s[1]);
      sections_[1].set(BiquadKind::Peak, rate_, s[2], std::max(s[4], 0.05f), s[3]);
      sections_[2].set(BiquadKind::HighShelf, rate_, s[5], 0.707f, s[6]);
    }
    // The three sections in local copies (a section stepped in place through the buffers
    // would be reloaded every sample, as they might alias), both channels in the lanes.
    LaneSection low(sections_[0]), mid(sections_[1]), high(sections_[2]);
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      const Frame y = high.step(mid.step(low.step(frame(left[i], right[i]))));
      left[i] = y[0];
      right[i] = y[1];
    }
    low.save(sections_[0]);
    mid.save(sections_[1]);
    high.save(sections_[2]);
  }

 private:
  // Low shelf, mid bell, high shelf; both channels are designed alike.
  std::array<StereoBiquad, 3> sections_{};
  // The settings the sections were designed from; NaN until the first block designs them.
  std::array<float, 7> designed_{NAN, NAN, NAN, NAN, NAN, NAN, NAN};
  float rate_ = 48000;
};

}  // namespace

std::unique_ptr<Unit> make_rack_filter() { return std::make_unique<RackFilter>(); }
std::unique_ptr<Unit> make_mod_delay(std::uint32_t voices) {
  if (voices == 1) return std::make_unique<ModDelay<1>>();
  return std::make_unique<ModDelay<2>>();
}
std::unique_ptr<Unit> make_phaser() { return std::make_unique<Phaser>(); }
std::unique_ptr<Unit> make_eq3() { return std::make_unique<Eq3>(); }

}  // namespace dsp::tide::fx
