/*
 * Processes stereo blocks in place as an echo, a hall reverb or a pitch-shifted tail. Settings
 * arrive as a bare float array read by position, and Hall also needs configure, because its reverb
 * takes named parameters. Delay and Shimmer size their memory in prepare and leave the audio
 * untouched if run comes first. Their rings wrap by masking with size minus one, so they rely on
 * size_ring giving power-of-two lengths. The all-pass buffers they share a routine for wrap by
 * modulo instead and may have any length except zero.
 */
#include "engine/dsp/tide/rack/space.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/hall_reverb.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/stereo_biquad.h"
#include "engine/dsp/tide/rack/lanes.h"
#include "engine/model/param_map.h"

namespace dsp::tide::fx {

namespace {

// One step of a diffusing all-pass kept in `buf`, at the counter's place in it.
inline float diffuse(std::vector<float>& buf, std::size_t counter, float x) noexcept {
  // The slot holds what was stored buf.size() calls ago, provided the caller advances the counter
  // once per sample. An empty buffer would divide by zero, which is why callers test for it.
  float& z = buf[counter % buf.size()];
  // The matching 0.6 factors keep the gain equal at all frequencies. An impulse of 1 gives -0.6 at
  // once and stores 0.64, which comes out one buffer length later.
  const float v = z - 0.6f * x;
  z = x + 0.6f * v;
  return v;
}

// The wet tap is heard unfiltered; only the copy going back into the rings passes the filters and
// diffusers. The first echo is therefore full-range and each later one has been filtered once
// more.
class Delay final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    for (auto& l : line_) size_ring(l, std::size_t(std::floor(4.1f * sample_rate)) + 8);
    const float f = sample_rate / 48000;
    static constexpr float kLens[4] = {347, 389, 113, 131};  // first L, first R, second L, second R
    // Lengths scale with the sample rate so the smear lasts equally long: 347 samples at 48 kHz
    // become 694 at 96 kHz.
    for (std::size_t i = 0; i < 4; ++i) diff_[i].assign(std::size_t(std::floor(kLens[i] * f)), 0.0f);
    write_ = 0;
    // A low cut above zero differs from this, so the next run designs both filters for the new
    // rate.
    designed_low_ = 0;
    // Zero means no delay is set yet. Real targets are at least one sample, so run can tell the
    // two apart and jump straight to the first target instead of gliding up to it.
    delay_ = 0;
    // The glide and the duck's attack and release depend on the rate alone.
    glide_ = std::exp(-1 / (0.03f * rate_));
    // The level closes all but 1/e of a gap in the stated time: 5 ms when rising, 250 ms when
    // falling. At 48 kHz the attack factor is exp(-1/240), about 0.996.
    duck_att_ = std::exp(-1 / (0.005f * rate_));
    duck_rel_ = std::exp(-1 / (0.25f * rate_));
  }
  // The write positions stay where they are, since any position is as good as another in a zeroed
  // ring. The filter designs aren't marked stale, so clearing must leave the coefficients alone.
  void reset() noexcept override {
    for (auto& l : line_) std::fill(l.begin(), l.end(), 0.0f);
    for (auto& d : diff_) std::fill(d.begin(), d.end(), 0.0f);
    high_pass_.clear();
    low_pass_.clear();
    delay_ = 0;
    duck_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    if (line_[0].empty()) return;
    // Values below 1 choose the free time in milliseconds. From 1 up the fraction is dropped and
    // 15 is the ceiling, so 13.7 looks up note 13.
    const float sync = std::trunc(s[1]);
    const double seconds = sync >= 1 ? double(note_beats(std::min(sync, 15.0f))) / beats_per_second(ctx.block)
                                     : double(s[0]) * 0.001;
    if (s[4] != designed_low_ || s[5] != designed_high_) {
      designed_low_ = s[4];
      designed_high_ = s[5];
      high_pass_.set(BiquadKind::HighPass, rate_, s[4], kButterworthQ, 0);
      low_pass_.set(BiquadKind::LowPass, rate_, s[5], kButterworthQ, 0);
    }
    const std::size_t N = line_[0].size(), mask = N - 1;
    // Clamping the target also bounds the glide, which only moves between its present value and
    // the target. At 48 kHz, 250 ms gives 12000 samples.
    const float target = std::clamp(float(rate_ * seconds), 1.0f, float(N - 4));
    if (delay_ == 0) delay_ = target;
    const float glide = glide_, duck_att = duck_att_, duck_rel = duck_rel_;
    const float feedback = s[2], mix = s[6], diffusion = s[7], duck = s[8];
    const bool ping = s[3] > 0.5f;
    const std::size_t n = std::min(left.size(), right.size());
    // Both channels in the lanes of one register, the state in locals through the loop.
    float* const ring_l = line_[0].data();
    float* const ring_r = line_[1].data();
    LaneSection high_pass(high_pass_), low_pass(low_pass_);
    std::size_t w = write_;
    float delay = delay_, duck_level = duck_;
    for (std::size_t i = 0; i < n; ++i) {
      const float xl = left[i], xr = right[i];
      // Moving the tap gradually, with a 30 ms time constant, avoids the click that a jump in
      // delay time would cause.
      delay += (1 - glide) * (target - delay);
      const Frame wet = ring_read_pair(ring_l, ring_r, N, w, delay);
      // The tiny offset keeps a dying feedback loop from sinking into subnormal numbers, which are
      // slow to compute.
      const Frame fb = low_pass.step(high_pass.step(wet)) * feedback + 1e-20f;
      float fl = fb[0], fr = fb[1];
      if (diffusion > 0) {
        // Left takes buffers 0 and 2 in series, right takes 1 and 3. The unequal lengths make the
        // two sides smear differently.
        for (std::size_t k : {0, 2})
          if (!diff_[k].empty()) fl += diffusion * (diffuse(diff_[k], diff_pos_, fl) - fl);
        for (std::size_t k : {1, 3})
          if (!diff_[k].empty()) fr += diffusion * (diffuse(diff_[k], diff_pos_, fr) - fr);
        ++diff_pos_;
      }
      if (ping) {
        // Input enters the left ring only and the feedback crosses over. A mono impulse of 1 with
        // feedback 0.5, ignoring the filters, sounds left at 1, right at 0.5, then left at 0.25.
        ring_l[w] = 0.5f * (xl + xr) + fr;
        ring_r[w] = fl;
      } else {
        ring_l[w] = xl + fl;
        ring_r[w] = xr + fr;
      }
      w = (w + 1) & mask;
      const float k = std::max(std::abs(xl), std::abs(xr));
      // The follower listens to the dry input, so echoes can't duck themselves.
      duck_level += (k - duck_level) * (1 - (k > duck_level ? duck_att : duck_rel));
      // Ducking is complete once the level reaches 1/6. With duck 0.5 and a level of 0.1, the wet
      // gain is 0.7 of mix. The feedback is untouched, so repeats swell back when the input stops.
      const float gain = mix * (1 - duck * std::min(6 * duck_level, 1.0f));
      const Frame out = (1 - mix) * frame(xl, xr) + wet * gain;
      left[i] = out[0];
      right[i] = out[1];
    }
    high_pass.save(high_pass_);
    low_pass.save(low_pass_);
    write_ = w;
    delay_ = delay;
    duck_ = duck_level;
  }

 private:
  std::vector<float> line_[2];
  std::vector<float> diff_[4];
  std::size_t write_ = 0, diff_pos_ = 0;
  // The feedback filters, left and right in the lanes (both channels are designed alike).
  StereoBiquad high_pass_{}, low_pass_{};
  float designed_low_ = 0, designed_high_ = 0;
  float rate_ = 48000;
  float glide_ = 0, duck_att_ = 0, duck_rel_ = 0;
  float delay_ = 0, duck_ = 0;
};

// The program's hall reverb, wet only; its set-up goes through configure.
class Hall final : public Unit {
 public:
  void prepare(float sample_rate, std::size_t) override {
    reverb_.prepare(sample_rate, std::uint32_t(kMaxFrames));
    // NaN equals nothing, not even itself, so the first configure after prepare is certain to
    // reach the reverb.
    configured_.fill(std::numeric_limits<float>::quiet_NaN());
    // Every key exists from here on, which lets configure write through find without checking. The
    // reverb's own mix stays at 1 because run does the blending.
    settings_ = {{"size", 0.6},    {"damping", 0.4}, {"predelay_ms", 20},
                 {"low_cut", 200}, {"width", 1},     {"mix", 1}};
  }
  void reset() noexcept override { reverb_.reset(); }
  void configure(std::span<const float> s) noexcept override {
    if (s.size() < 6 || settings_.empty()) return;
    bool same = true;
    // Mix is left out of the comparison, so moving it doesn't set up the reverb again.
    for (std::size_t k = 0; k < 5; ++k) same = same && configured_[k] == s[k];
    if (same) return;
    static constexpr const char* kNames[5] = {"size", "damping", "predelay_ms", "low_cut", "width"};
    for (std::size_t k = 0; k < 5; ++k) {
      configured_[k] = s[k];
      settings_.find(kNames[k])->second = double(s[k]);
    }
    reverb_.set_params(settings_);
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx& ctx) noexcept override {
    // The stack buffers hold kMaxFrames samples; frames beyond that stay dry, so callers must
    // split longer blocks.
    const std::size_t n = std::min({left.size(), right.size(), kMaxFrames});
    float wl[kMaxFrames], wr[kMaxFrames];
    std::copy_n(left.begin(), n, wl);
    std::copy_n(right.begin(), n, wr);
    reverb_.process(std::span<float>(wl, n), std::span<float>(wr, n), ctx.block);
    const float mix = s[5];
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = (1 - mix) * left[i] + mix * wl[i];
      right[i] = (1 - mix) * right[i] + mix * wr[i];
    }
  }

 private:
  builtin::Reverb reverb_;
  ParamMap settings_;
  std::array<float, 5> configured_{};
};

// The input, summed to mono, passes the pre-delay, joins the pitch-shifted tail, is soft-limited
// and diffused, then feeds all eight lines. Their outputs are damped, mixed and written back, and
// their sum enters the pitch ring for later samples.
class Shimmer final : public Unit {
 public:
  // Samples at 48 kHz and full size. At size 0.8 the scale is 0.87, so the first line becomes
  // about 1351. Distinct primes keep the echoes from piling up at common multiples.
  static constexpr std::array<float, 8> kLengths = {1553, 1867, 2203, 2591, 3019, 3413, 3877, 4363};
  static constexpr std::array<float, 4> kDiffusion = {211, 317, 419, 547};
  // The pitch shifter's window.
  static constexpr float kWindowSeconds = 0.09f;
  // cos and sin of j × 45 degrees.
  static constexpr std::array<float, 8> kEighthCos = {1,  0.70710678f,  0, -0.70710678f,
                                                      -1, -0.70710678f, 0, 0.70710678f};
  static constexpr std::array<float, 8> kEighthSin = {0, 0.70710678f,  1,  0.70710678f,
                                                      0, -0.70710678f, -1, -0.70710678f};

  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    const float f = sample_rate / 48000;
    // All eight rings need the same size, because run takes one mask from the first. The 4840
    // samples at 48 kHz cover the longest line, 4363, plus 14 of modulation.
    for (auto& t : tank_) size_ring(t, std::size_t(std::floor(f * 4400 * 1.1f)) + 8);
    for (std::size_t k = 0; k < 4; ++k) diff_[k].assign(std::size_t(std::floor(kDiffusion[k] * f)), 0.0f);
    size_ring(predelay_, std::size_t(std::floor(0.26f * sample_rate)) + 8);
    size_ring(pitch_, std::size_t(std::floor(0.25f * sample_rate)) + 8);
    for (Biquad& b : low_cut_) b = Biquad{};
    designed_low_ = 0;
    reset();
  }
  void reset() noexcept override {
    for (auto& t : tank_) std::fill(t.begin(), t.end(), 0.0f);
    for (auto& d : diff_) std::fill(d.begin(), d.end(), 0.0f);
    std::fill(predelay_.begin(), predelay_.end(), 0.0f);
    std::fill(pitch_.begin(), pitch_.end(), 0.0f);
    damp_state_.fill(0);
    for (Biquad& b : low_cut_) b.clear();
    smooth_ = 0;
    freeze_ = 0;
  }
  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    if (predelay_.empty()) return;
    const float sr = rate_;
    const float decay_s = s[0], size = s[1], damping = s[2], amount = s[3], mod = s[5], predelay_ms = s[7];
    const float low_cut = s[8], mix = s[9];
    static constexpr float kRatios[4] = {2.0f, 1.5f, 4.0f, 0.5f};
    const float ratio = kRatios[std::size_t(std::clamp(std::trunc(s[4]), 0.0f, 3.0f))];
    if (low_cut != designed_low_) {
      designed_low_ = low_cut;
      for (Biquad& b : low_cut_) b.set(BiquadKind::HighPass, sr, low_cut, kButterworthQ, 0);
    }
    const float f = sr / 48000;
    const float scale = f * (size * 0.65f + 0.35f);
    const float T = sr * std::max(decay_s, 0.1f);
    std::array<float, 8> len{}, g{};
    float gsum = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      len[j] = scale * kLengths[j];
      // Loss is proportional to line length, so every line falls 60 dB in the same decay time.
      // With 4363 samples and 6 s at 48 kHz, g is about 0.90.
      g[j] = std::pow(10.0f, -3 * len[j] / T);
      gsum += g[j];
    }
    const std::size_t P = predelay_.size(), M = tank_[0].size(), Z = pitch_.size();
    const float pd = std::clamp(sr * predelay_ms * 0.001f, 1.0f, float(P - 2));
    const float damp = std::clamp(damping, 0.0f, 1.0f) * 0.7f;
    // The pitch return shrinks as the lines lose less per pass, which restrains build-up in long
    // tails. With a mean g of 0.9 and amount 0.4, S is 0.048.
    const float S = amount * 1.2f * (1 - gsum / 8);
    const float W = kWindowSeconds * sr;
    // The tap's delay changes by 1 - ratio samples per sample, so it reads at ratio times normal
    // speed. For an octave up the delay shrinks by one each sample.
    const float phase_step = (1 - ratio) / W;
    const float freeze_step = (s[6] > 0.5f ? 1 : -1) / (0.05f * sr);
    const float mod_step = 0.6f / sr, mod_depth = f * mod * 14;
    const std::size_t n = std::min(left.size(), right.size());
    for (std::size_t i = 0; i < n; ++i) {
      const float xl = left[i], xr = right[i];
      freeze_ = std::clamp(freeze_ + freeze_step, 0.0f, 1.0f);
      // One counter serves rings of different sizes, each through its own mask.
      const std::size_t wp = counter_ & (P - 1);
      predelay_[wp] = 0.5f * (xl + xr);
      const float a = ring_read(predelay_, wp, pd);
      // Pitch shifter: two taps half a window apart, sin² windows summing to one.
      phase_ += phase_step;
      phase_ -= std::floor(phase_);
      float phi2 = phase_ + 0.5f;
      phi2 -= std::floor(phi2);
      const float t1 = ring_read(pitch_, pitch_write_, W * phase_ + 2);
      const float t2 = ring_read(pitch_, pitch_write_, W * phi2 + 2);
      // The second window, half a period on, is sin²(π phase + π/2) = 1 - sin²(π phase).
      const float w1 = std::sin(std::numbers::pi_v<float> * phase_), w2 = 1 - w1 * w1;
      smooth_ += (w1 * w1 * t1 + w2 * t2 - smooth_) * 0.35f;
      const float v = std::clamp((1 - freeze_) * (a + S * smooth_) * 0.5f, -3.0f, 3.0f);
      float u = 2 * v * (v * v + 27) / (9 * v * v + 27);
      for (auto& d : diff_) {
        if (d.empty()) continue;
        u = diffuse(d, diff_pos_, u);
      }
      ++diff_pos_;
      mod_phase_ += mod_step;
      mod_phase_ -= std::floor(mod_phase_);
      const std::size_t wt = counter_ & (M - 1);
      // The lines' modulation sits an eighth of a cycle apart: one sine and cosine, rotated.
      std::array<float, 8> m{};
      if (mod > 0) {
        const float a = 2 * std::numbers::pi_v<float> * mod_phase_;
        const float sa = std::sin(a) * mod_depth, ca = std::cos(a) * mod_depth;
        for (std::size_t j = 0; j < 8; ++j) m[j] = sa * kEighthCos[j] + ca * kEighthSin[j];
      }
      std::array<float, 8> x{};
      for (std::size_t j = 0; j < 8; ++j) {
        const float r = ring_read(tank_[j], wt, std::max(len[j] + m[j], 2.0f));
        // Damping fades out with freeze, as a held tail would otherwise get duller on every pass.
        x[j] = r + damp * (1 - freeze_) * (damp_state_[j] - r);
        damp_state_[j] = x[j];
      }
      // Hadamard mixing (Sylvester order), three butterfly stages.
      std::array<float, 8> h = x;
      for (std::size_t span = 1; span < 8; span <<= 1)
        for (std::size_t k = 0; k < 8; ++k)
          if (!(k & span)) {
            const float p = h[k], q = h[k | span];
            h[k] = p + q;
            h[k | span] = p - q;
          }
      // The factor 1/√8 makes the mixing keep energy. Freeze raises each gain towards 1: a g of
      // 0.9 becomes 0.95 halfway.
      for (std::size_t k = 0; k < 8; ++k)
        tank_[k][wt] = u + h[k] * 0.3535534f * (g[k] + freeze_ * (1 - g[k])) + 1e-20f;
      const float L = x[0] + x[2] + x[4] + x[6], R = x[1] + x[3] + x[5] + x[7];
      pitch_[pitch_write_] = (L + R) * 0.25f;
      pitch_write_ = (pitch_write_ + 1) & (Z - 1);
      ++counter_;
      // The low cut sits outside the loop, so lows still circulate and reach the pitch shifter.
      const float wl = low_cut_[0].step(L) * 0.5f, wr = low_cut_[1].step(R) * 0.5f;
      tail_ += (std::max(std::abs(wl), std::abs(wr)) - tail_) * 0.001f;
      left[i] = mix * wl + (1 - mix) * xl;
      right[i] = mix * wr + (1 - mix) * xr;
    }
  }
  void meters(std::span<float, 8> out) const noexcept override {
    out[0] = tail_;
    out[1] = freeze_;
  }
  // What comes in is first heard after the pre-delay, the diffusers, the longest line and the
  // pitch shifter's window; from then on the tail sounds as it dies away. A frozen tail takes
  // nothing new and holds as long as the freeze: no bound.
  float longest_silent_gap(std::span<const float> s) const noexcept override {
    if (s[6] > 0.5f) return -1.0f;
    if (!(s[9] > 0)) return 0.0f;  // dry only
    // Lengths are counted at 48 kHz, so the result holds at any rate. The defaults give 0.02 +
    // 0.11 + 0.09, about 0.22 s.
    float path = (s[1] * 0.65f + 0.35f) * kLengths[7];
    for (const float d : kDiffusion) path += d;
    return std::clamp(s[7], 0.0f, 250.0f) * 0.001f + path / 48000 + kWindowSeconds;
  }

 private:
  std::array<std::vector<float>, 8> tank_;
  std::array<std::vector<float>, 4> diff_;
  std::vector<float> predelay_, pitch_;
  std::size_t counter_ = 0, diff_pos_ = 0, pitch_write_ = 0;
  std::array<float, 8> damp_state_{};
  std::array<Biquad, 2> low_cut_{};
  float rate_ = 48000, designed_low_ = 0;
  float phase_ = 0, smooth_ = 0, mod_phase_ = 0;
  float freeze_ = 0, tail_ = 0;
};

}  // namespace

std::unique_ptr<Unit> make_delay() { return std::make_unique<Delay>(); }
std::unique_ptr<Unit> make_hall() { return std::make_unique<Hall>(); }
std::unique_ptr<Unit> make_shimmer() { return std::make_unique<Shimmer>(); }

}  // namespace dsp::tide::fx
