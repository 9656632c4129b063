/*
 * Five stereo effects that move sound in time or pitch: a modulated four-tap delay, a frequency
 * shifter, a bank of tuned feedback delays, a level-driven filter sweep and a slowing tape. Each
 * works in place on the block, reads its settings by position from the span, and carries phases,
 * envelopes and delay lines over to the next call. The delay-based units share one ring scheme: a
 * single write index steps once per frame and wraps by a mask, which needs a power-of-two ring
 * length. Callers reach the classes only through the factories at the end.
 */
#include "engine/dsp/tide/rack/motion.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/tide/filters.h"

namespace dsp::tide::fx {

namespace {

// Settings: depth, rate in Hz, mix. The delayed copies are added to the input rather than
// crossfaded with it, so mix 0 leaves the samples unchanged.
class Dimension final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    for (auto& r : ring_) size_ring(r, std::size_t(std::floor(0.06f * sample_rate)) + 8);
    write_ = 0;
  }
  void reset() noexcept override {
    for (auto& r : ring_) std::fill(r.begin(), r.end(), 0.0f);
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    if (ring_[0].empty()) return;
    const float sr = rate_, a = s[0] * 0.0035f, inc = s[1] / sr, mix = s[2];
    const std::size_t mask = ring_[0].size() - 1;
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      phase_ += inc;
      phase_ -= std::floor(phase_);
      ring_[0][write_] = left[i];
      ring_[1][write_] = right[i];
      // Taps centred on 6, 10, 14 and 18 ms, each swinging by up to 3.5 ms at depth 1. At 48000 Hz
      // the first then moves between 120 and 456 samples.
      const float d[4] = {sr * (a * std::sin(kTwoPi * phase_) + 0.006f),
                          sr * (a * std::sin(kTwoPi * (1.37f * phase_ + 0.25f)) + 0.010f),
                          sr * (a * std::sin(kTwoPi * (0.71f * phase_ + 0.5f)) + 0.014f),
                          sr * (a * std::sin(kTwoPi * (1.93f * phase_ + 0.75f)) + 0.018f)};
      float l[4], r[4];
      for (int k = 0; k < 4; ++k) {
        l[k] = ring_read(ring_[0], write_, d[k]);
        r[k] = ring_read(ring_[1], write_, d[k]);
      }
      // Opposite tap weights on the two sides keep the added copies decorrelated.
      left[i] += mix * 0.5f * (l[0] - 0.6f * l[1] + l[2] - 0.6f * l[3]);
      right[i] += mix * 0.5f * (-0.6f * r[0] + r[1] - 0.6f * r[2] + r[3]);
      write_ = (write_ + 1) & mask;
    }
  }

 private:
  std::array<std::vector<float>, 2> ring_;
  std::size_t write_ = 0;
  float rate_ = 48000, phase_ = 0;
};

// Two chains of four second-order all-passes whose outputs (chain A one sample late) stay 90
// degrees apart over the audio band.
struct AllPassChain {
  std::array<std::array<float, 4>, 4> st{};  // per stage: x[n-1], x[n-2], y[n-1], y[n-2]
  // Each stage is y[n] = c * (x[n] + y[n-2]) - x[n-2], which changes phase but not level. The
  // older history slot must be filled before the newer one is overwritten. The tiny constant keeps
  // a decaying state out of the slow denormal range.
  float step(float x, const std::array<float, 4>& coef) noexcept {
    for (std::size_t k = 0; k < 4; ++k) {
      auto& s = st[k];
      const float y = coef[k] * (x + s[3]) - s[1];
      s[1] = s[0] + 1e-20f;
      s[0] = x;
      s[3] = s[2] + 1e-20f;
      s[2] = y;
      x = y;
    }
    return x;
  }
};

// Settings: shift in Hz, ring mode, feedback, right-side inversion, mix. Reset clears the filters
// and feedback but lets the oscillator phase run on.
class Shifter final : public Unit {
 public:
  static constexpr std::array<float, 4> kA = {0.4794009f, 0.8762185f, 0.97659755f, 0.9974992f};
  static constexpr std::array<float, 4> kB = {0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f};

  void prepare(float sample_rate, std::size_t) override { rate_ = sample_rate; }
  void reset() noexcept override {
    for (auto& c : chains_) c = AllPassChain{};
    a_prev_.fill(0);
    y_prev_.fill(0);
  }
  // All-pass chains and a feedback of one sample: nothing is held back.
  float longest_silent_gap(std::span<const float>) const noexcept override { return 0.0f; }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    const float inc = s[0] / rate_, feedback = s[2], mix = s[4];
    const bool ring = s[1] > 0.5f;
    const float right_sign = 1 - 2 * s[3];
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      phase_ += inc;
      // Subtracting the floor also wraps a negative shift: -0.1 becomes 0.9.
      phase_ -= std::floor(phase_);
      const float sn = std::sin(kTwoPi * phase_), cs = std::cos(kTwoPi * phase_);
      float* x[2] = {&left[i], &right[i]};
      for (int c = 0; c < 2; ++c) {
        const float in = *x[c];
        const float u = in + feedback * y_prev_[c];
        float y;
        if (ring) {
          y = u * sn;
        } else {
          const float a = chains_[2 * c].step(u, kA), b = chains_[2 * c + 1].step(u, kB);
          // The two quadrature products cancel one sideband and leave the other. Flipping the sine
          // term selects the opposite one, so inversion 1 shifts the right channel the other way,
          // while 0.5 removes the term and leaves both sidebands.
          y = a_prev_[c] * cs + (c ? right_sign : 1.0f) * b * sn;
          a_prev_[c] = a;
        }
        // The wet signal is kept before mixing, so feedback does not depend on mix. With the
        // shifter, each pass moves it again: at 100 Hz, repeats land 100 Hz further on each time.
        y_prev_[c] = y;
        *x[c] = in + mix * (y - in);
      }
    }
  }

 private:
  std::array<AllPassChain, 4> chains_{};  // left A, left B, right A, right B
  std::array<float, 2> a_prev_{}, y_prev_{};
  float rate_ = 48000, phase_ = 0;
};

// Five feedback delay lines tuned to a chord on the current note and excited by the mono input.
// Settings: transpose in semitones, chord, decay, damping, mix.
class Resonator final : public Unit {
 public:
  static constexpr float kChords[6][5] = {{0, 0, 12, 12, 24}, {0, 12, 24, -12, 36}, {0, 7, 12, 19, 24},
                                          {0, 4, 7, 12, 16},  {0, 3, 7, 12, 15},    {0, 5, 7, 12, 17}};

  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    // Room for one period of 20 Hz, 2408 samples requested at 48000 Hz. Lower pitches, such as a
    // -12 chord entry on a very low note, are limited by the clamp on the target length.
    for (auto& s : strings_) size_ring(s, std::size_t(std::floor(sample_rate / 20)) + 8);
    write_ = 0;
    reset();
  }
  void reset() noexcept override {
    for (auto& s : strings_) std::fill(s.begin(), s.end(), 0.0f);
    lp_.fill(0);
    // Zero marks a length as unset; the next run starts that string at its target instead of
    // gliding up from nothing.
    delay_.fill(0);
    dc_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    if (strings_[0].empty()) return;
    const float sr = rate_;
    const float base = std::exp2(s[0] / 12) * std::clamp(ctx.note_hz, 20.0f, 8000.0f);
    const float* chord = kChords[std::size_t(std::clamp(std::trunc(s[1]), 0.0f, 5.0f))];
    const float glide = std::exp(-1 / (0.02f * sr));
    // Decay time in samples: 0.05 s at setting 0, 1.55 s at 0.5 and 6.05 s at 1.
    const float T = sr * (s[2] * s[2] * 6 + 0.05f);
    const float loss = std::clamp(s[3], 0.0f, 1.0f) * 0.85f, top = 0.2f * sr, mix = s[4];
    const std::size_t N = strings_[0].size(), mask = N - 1;
    const std::size_t n = std::min(left.size(), right.size());
    // The string lengths the chord asks for in this call; the loops glide toward them.
    std::array<float, 5> target{};
    for (std::size_t j = 0; j < 5; ++j) {
      const float f = std::min(std::exp2(chord[j] / 12) * base, top);
      // For 220 Hz and a +7 entry, f is about 329.6 Hz, or 145.6 samples at 48000 Hz.
      target[j] = std::clamp(sr / f, 2.0f, float(N - 4));
    }
    // Loop gain 10^(-3 delay / T) (-60 dB over T samples) as a power of two.
    const float k = -3 * 3.32192809f / T;
    for (std::size_t i = 0; i < n; ++i) {
      const float m = 0.5f * (left[i] + right[i]);
      // A slow average is subtracted because the loop gain is close to 1 at zero frequency, where
      // an offset would pile up.
      dc_ += (m - dc_) * 0.002f;
      const float e = (m - dc_) * 0.3f;
      float L = 0, R = 0;
      for (std::size_t j = 0; j < 5; ++j) {
        if (delay_[j] == 0) delay_[j] = target[j];
        delay_[j] += (target[j] - delay_[j]) * (1 - glide);
        const float r = ring_read(strings_[j], write_, delay_[j]);
        lp_[j] = r + (lp_[j] - r) * loss;
        // The gain follows the gliding length, so long and short strings fade in the same time. A
        // 100-sample loop with T = 74400 keeps about 0.991 per pass.
        strings_[j][write_] = std::exp2(k * delay_[j]) * lp_[j] + e + 1e-20f;
        // Strings are spread across the stereo field: the first weighs 1 left and 0.3 right, the
        // last 0.3 left and 1 right.
        L += r * (1 - 0.175f * float(j));
        R += r * (0.3f + 0.175f * float(j));
      }
      write_ = (write_ + 1) & mask;
      left[i] += (0.5f * L - left[i]) * mix;
      right[i] += (0.5f * R - right[i]) * mix;
    }
  }

 private:
  std::array<std::vector<float>, 5> strings_;
  std::size_t write_ = 0;
  float rate_ = 48000;
  std::array<float, 5> lp_{}, delay_{};
  float dc_ = 0;
};

// Settings: base cutoff, range in octaves, sensitivity, resonance, invert, low-pass switch,
// release in ms, mix.
class Wah final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    filter_.prepare(sample_rate);
    envelope_ = 0;
  }
  void reset() noexcept override {
    filter_.reset();
    envelope_ = 0;
  }
  // A swept filter: nothing is held back.
  float longest_silent_gap(std::span<const float>) const noexcept override { return 0.0f; }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0) return;
    float peak = 0;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    const float block_ms = float(n) * 1000 / rate_;
    // The envelope moves once per call, so the coefficient is scaled by block length. A 10 ms
    // block covers about 96% of a rise, but only about 10% of a fall with a 100 ms release.
    const float t = std::exp(-block_ms / (peak > envelope_ ? 3.0f : std::max(s[6], 5.0f)));
    envelope_ += (1 - t) * (peak - envelope_);
    float v = std::sqrt(std::min(envelope_ * (s[2] * 14 + 0.5f), 1.0f));
    if (s[4] > 0.5f) v = 1 - v;
    // From 300 Hz with a range of 3 octaves, v = 0.5 gives about 849 Hz and v = 1 gives 2400 Hz.
    cutoff_ = s[0] * std::exp2(s[1] * v);
    filter::FilterParams p;
    p.type = s[5] > 0.5f ? filter::Lp12 : filter::Bp;
    p.cutoff = cutoff_;
    p.res = s[3];
    p.mix = s[7];
    filter_.process(p, left.first(n), right.first(n));
  }
  void meters(std::span<float, 8> out) const noexcept override {
    out[0] = cutoff_;
    out[1] = envelope_;
  }

 private:
  filter::Filter filter_;
  float rate_ = 48000, envelope_ = 0, cutoff_ = 0;
};

// The input is recorded all the time, while a stop makes the read point fall steadily behind it.
// The one setting runs from 0, normal play, to 1, fully stopped and silent.
class Tape final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    for (auto& r : ring_) size_ring(r, std::size_t(std::floor(5 * sample_rate)) + 8);
    write_ = 0;
    reset();
  }
  void reset() noexcept override {
    for (auto& r : ring_) std::fill(r.begin(), r.end(), 0.0f);
    lag_ = 0;
    engage_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    if (ring_[0].empty()) return;
    const float stop = std::clamp(s[0], 0.0f, 1.0f);
    const float speed = (1 - stop) * (1 - stop), level = 1 - stop, ramp = 1 / (0.02f * rate_);
    const std::size_t N = ring_[0].size(), mask = N - 1;
    const float max_lag = float(N - 8);
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      ring_[0][write_] = left[i];
      ring_[1][write_] = right[i];
      float gain;
      if (stop > 0.001f) {
        engage_ = std::min(engage_ + ramp, 1.0f);
        // The lag grows by what the reader fails to advance: at stop 0.5 the speed is 0.25, so
        // 0.75 samples per frame. At the cap it stops growing, which keeps the read inside the
        // ring.
        lag_ = std::min(lag_ + 1 - speed, max_lag);
        gain = engage_ * level;
      } else {
        // On release the lag is held while the delayed sound fades out over at most 20 ms. It
        // returns to zero only once that fade is done, so the next stop starts from the present.
        engage_ = std::max(engage_ - ramp, 0.0f);
        gain = engage_;
      }
      if (engage_ > 0) {
        const float tl = ring_read(ring_[0], write_, 1 + lag_), tr = ring_read(ring_[1], write_, 1 + lag_);
        left[i] = (1 - engage_) * left[i] + gain * tl;
        right[i] = (1 - engage_) * right[i] + gain * tr;
      } else {
        lag_ = 0;
      }
      write_ = (write_ + 1) & mask;
    }
  }

 private:
  std::array<std::vector<float>, 2> ring_;
  std::size_t write_ = 0;
  float rate_ = 48000, lag_ = 0, engage_ = 0;
};

}  // namespace

// Call prepare before run on what these return; until then the ring-based units leave the audio
// untouched.
std::unique_ptr<Unit> make_dimension() { return std::make_unique<Dimension>(); }
std::unique_ptr<Unit> make_shifter() { return std::make_unique<Shifter>(); }
std::unique_ptr<Unit> make_resonator() { return std::make_unique<Resonator>(); }
std::unique_ptr<Unit> make_wah() { return std::make_unique<Wah>(); }
std::unique_ptr<Unit> make_tape() { return std::make_unique<Tape>(); }

}  // namespace dsp::tide::fx
