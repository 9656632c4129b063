/*
 * A stereo distortion unit: an optional high-pass sets the low end aside, the rest goes through
 * the chosen curve, a tone low-pass and a DC remover, and the low end is added back before the
 * dry/wet mix. run sends each block to simple when there is one band at the plain rate, and
 * otherwise to full, which adds oversampling and a three-band split. Both paths share the filter
 * states, hold clock, DC trackers and envelopes, so a change of settings between blocks carries on
 * from the same state. dist_shape gives the bare curve without any of that state.
 */
#include "engine/dsp/tide/rack/dist.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/builtin/saturation.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/tide/rack/lanes.h"
#include "engine/dsp/vector_math.h"

namespace dsp::tide::fx {

namespace {

constexpr std::size_t kOuterTaps = 63;
constexpr std::size_t kInnerTaps = 33;
// Must stay a power of two, because positions wrap with & (kLine - 1).
constexpr std::size_t kLine = 64;  // the delay lines: at least the largest latency (39)

// Kaiser-windowed sinc low-pass of `N` taps at `fc` cycles per sample, scaled to sum to `sum`.
template <std::size_t N>
std::array<float, N> kaiser_sinc(double fc, double beta, double sum) {
  // The power series of the modified Bessel function I0, which the Kaiser window is made of.
  auto i0 = [](double x) {
    double total = 0, term = 1;  // ((x/2)^k / k!)^2 summed over k = 0..39
    for (int k = 0; k < 40; ++k) {
      if (k > 0) term *= (x / 2) / k;
      total += term * term;
    }
    return total;
  };
  const double m = (N - 1) / 2.0;
  std::array<double, N> h{};
  double total = 0;
  for (std::size_t n = 0; n < N; ++n) {
    const double d = double(n) - m;
    // N is odd, so m is whole and d hits exactly 0 at the centre tap, where the quotient would be
    // 0 / 0; 2 * fc is its limit.
    const double sinc = d == 0 ? 2 * fc : std::sin(2 * std::numbers::pi * fc * d) / (std::numbers::pi * d);
    h[n] = sinc * i0(beta * std::sqrt(std::max(0.0, 1 - (d / m) * (d / m)))) / i0(beta);
    total += h[n];
  }
  std::array<float, N> out{};
  for (std::size_t n = 0; n < N; ++n) out[n] = float(h[n] * sum / total);
  return out;
}

struct Designs {
  std::array<float, kOuterTaps> outer_up, outer_down;
  std::array<float, kInnerTaps> inner_up, inner_down;
};

// Built once, shared read-only by every unit.
const Designs& designs() {
  // The up filters sum to 2 because every second sample fed to them is zero, which halves the
  // level; the down filters sum to 1. At the doubled rate a cutoff of 0.225 is 0.45 of the unit's
  // own rate.
  static const Designs d{kaiser_sinc<kOuterTaps>(0.225, 8, 2), kaiser_sinc<kOuterTaps>(0.225, 8, 1),
                         kaiser_sinc<kInnerTaps>(0.18, 7, 2), kaiser_sinc<kInnerTaps>(0.18, 7, 1)};
  return d;
}

// One FIR filter's history, stored twice so the window is one contiguous run.
template <std::size_t N>
struct Fir {
  std::array<float, 2 * N> hist{};
  std::size_t pos = 0;
  float push(float x, const std::array<float, N>& c) noexcept {
    // The position walks backwards, so hist[pos] is the newest sample and older ones follow. With
    // N = 33, a push at pos 0 moves to 32 and writes 32 and 65; the window 32 to 64 then continues
    // with the copies of 0 to 31.
    pos = pos == 0 ? N - 1 : pos - 1;
    hist[pos] = hist[pos + N] = x;
    // Eight partial sums, so the dot product runs in vector lanes.
    std::array<float, 8> acc{};
    std::size_t k = 0;
    for (; k + 8 <= N; k += 8)
      for (std::size_t j = 0; j < 8; ++j) acc[j] += hist[pos + k + j] * c[k + j];
    float y = 0;
    // The taps left over after groups of eight: 7 of 63, or 1 of 33.
    for (; k < N; ++k) y += hist[pos + k] * c[k];
    for (float a : acc) y += a;
    return y;
  }
  void clear() noexcept {
    hist.fill(0);
    pos = 0;
  }
};

// The curve of an already driven sample v with compensation c (the oversampled path).
float shape_driven(std::uint32_t type, float v, float c) noexcept {
  switch (type) {
    case 0:
    case 1:
    case 2:
    case 3:
      return builtin::saturator_shape(std::uint8_t(type), v) * c;
    case 4: {  // fold: a triangle of period 4
      // The second fmod brings negative inputs into 0 to 4: v = -3 gives -2, then 2, and so an
      // output of 1. An input of 0 gives t = 1 and an output of 0.
      const float t = std::fmod(std::fmod(v + 1, 4.0f) + 4, 4.0f);
      // The floor stops the compensation from falling further once the drive passes about 18 dB,
      // since this curve never exceeds 1 however hard it is driven.
      return (t < 2 ? t - 1 : 3 - t) * std::max(c, 0.35f);
    }
    case 6: {  // diode: exponential forward, rational soft clip backward
      if (v > 0) return (1 - std::exp(-1.6f * v)) * c;
      // The rational curve reaches exactly 1 at 3 and would climb again beyond it, hence the
      // clamp.
      const float t = std::clamp(0.5f * v, -3.0f, 3.0f);
      return 1.2f * t * (t * t + 27) / (9 * t * t + 27) * c;
    }
    case 7:
      return std::sin(v * std::numbers::pi_v<float> / 2) * std::max(c, 0.35f);
    // These two types work by holding samples, which both paths do before this point, so there is
    // no curve to apply.
    case 5:
    case 8:
      return v;
    default: {  // asymmetric: the rational curve biased by 0.5 and re-centred
      const float t = std::clamp(v + 0.5f, -3.0f, 3.0f);
      // The constant is the curve's value at the bias of 0.5, 13.625 / 29.25, so an input of 0
      // gives an output of 0.
      return (t * (t * t + 27) / (9 * t * t + 27) - 0.46581197f) * c * 1.2f;
    }
  }
}

// Steps per unit of amplitude: 4096 at 0 dB of drive, about 5.7 at 36 dB.
float crush_step(float drive_db) noexcept { return std::exp2(12 - 9.5f * drive_db / 36); }

class Dist final : public Unit {
 public:
  // Builds the shared filter tables here, so the first block does not have to compute them.
  Dist() { (void)designs(); }

  void prepare(float sample_rate, std::size_t) override {
    rate_ = sample_rate;
    // The 12 Hz DC tracker and the 20 ms envelopes depend on the rate alone.
    k_dc_ = 1 - std::exp(-2 * std::numbers::pi_v<float> * 12 / rate_);
    k_env_ = 1 - std::exp(-1 / (0.02f * rate_));
    // Forgetting the frequencies makes the next run work out the filter coefficients for the new
    // rate; an unchanged setting would otherwise keep those of the old one.
    tone_hz_ = pre_hz_ = 0;
    low_hz_ = high_hz_ = 0;
    reset();
  }

  void reset() noexcept override {
    for (auto& ch : ch_) {
      for (Biquad& b : ch.xover) b.clear();
      ch.tone.clear();
      ch.pre.clear();
      for (Slot& s : ch.slots) s.clear();
      ch.dry.fill(0);
      ch.low.fill(0);
      ch.held_out.fill(0);
      ch.dc = ch.held = 0;
      ch.held_bands.fill(0);
    }
    line_pos_ = 0;
    hold_phase_ = 0;
    in_env_ = out_env_ = 0;
  }

  void configure(std::span<const float> s) noexcept override {
    // Sets the factor without audio, so latency() already answers for the new quality before the
    // next run.
    factor_ = s.size() >= 7 ? factor_of(s[6]) : 1;
  }

  void run(std::span<const float> s, std::span<float> left, std::span<float> right,
           const UnitCtx&) noexcept override {
    // At least six settings are read unconditionally; with bands on, full also reads s[8] to
    // s[11].
    const std::size_t n = std::min(left.size(), right.size());
    if (n == 0 || rate_ <= 0) return;
    if (s.size() >= 7) factor_ = factor_of(s[6]);
    const bool bands = s.size() >= 8 && s[7] >= 0.5f;
    const std::uint32_t type = std::uint32_t(std::clamp(s[0], 0.0f, 9.0f));
    const float drive = s[1], tone = s[2], mix = s[3], pre_hz = s[4], dynamics = s[5];
    if (tone != tone_hz_ || pre_hz != pre_hz_) {
      tone_hz_ = tone;
      pre_hz_ = pre_hz;
      for (auto& ch : ch_) {
        ch.tone.set(BiquadKind::LowPass, rate_, tone, kButterworthQ, 0);
        ch.pre.set(BiquadKind::HighPass, rate_, pre_hz, kButterworthQ, 0);
      }
    }
    // The hold length in samples, scaled so it lasts equally long at any rate. At 48 kHz and 36 dB
    // it is 61 for type 8 and 25 for the others; at 0 dB it is 1, which takes every sample.
    const float hold_len = 1 + drive / 36 * (type == 8 ? 60.0f : 24.0f) * rate_ / 48000;
    const float k_dc = k_dc_, k_env = k_env_;
    const bool pre = pre_hz > 25;
    const Block b{type, mix, dynamics, hold_len, k_dc, k_env, pre};
    if (bands || factor_ >= 2)
      full(b, s, bands, left.first(n), right.first(n));
    else
      simple(b, drive, left.first(n), right.first(n));
  }

  void meters(std::span<float, 8> out) const noexcept override {
    out[0] = in_env_;
    out[1] = out_env_;
  }

  // Each outer filter delays by 31 samples at the doubled rate, so the pair costs 31 at the unit's
  // rate. The inner pair adds 32 at the fourfold rate, which is 8 more, giving 39. Changing a tap
  // count changes these numbers.
  std::uint32_t latency() const noexcept override { return factor_ == 4 ? 39 : factor_ == 2 ? 31 : 0; }
  // Shapers and filters: only the oversampler's latency is held back.
  float longest_silent_gap(std::span<const float>) const noexcept override {
    return rate_ > 0 ? float(latency()) / rate_ : 0.0f;
  }

 private:
  struct Block {
    std::uint32_t type;
    float mix, dynamics, hold_len, k_dc, k_env;
    bool pre;
  };
  struct Slot {
    std::uint32_t factor = 1;
    Fir<kOuterTaps> outer_up, outer_down;
    Fir<kInnerTaps> inner_up, inner_down;
    void clear() noexcept {
      outer_up.clear();
      outer_down.clear();
      inner_up.clear();
      inner_down.clear();
    }
  };
  struct Channel {
    // Pairs of equal filters in series: 0-1 low-pass and 2-3 high-pass at the lower crossover, 4-5
    // low-pass and 6-7 high-pass at the upper one.
    std::array<Biquad, 8> xover{};
    Biquad tone{}, pre{};
    std::array<Slot, 3> slots{};
    // Delay lines that keep the dry signal, the low end and the held samples in step with the
    // oversampled curve.
    std::array<float, kLine> dry{}, low{}, held_out{};
    std::array<float, 3> held_bands{};
    float dc = 0, held = 0;
  };

  static std::uint32_t factor_of(float quality) noexcept {
    static constexpr std::uint32_t kFactors[3] = {1, 2, 4};
    return kFactors[std::size_t(std::clamp(std::round(quality), 0.0f, 2.0f))];
  }

  bool take_hold(float len) noexcept {
    const float p = hold_phase_ + 1;
    if (p >= len) {
      // Keeps the fraction, so uneven lengths average out: a length of 2.5 holds for 3, 2, 3, 2
      // samples. Call it once per frame, not per channel, as both channels share the clock.
      hold_phase_ = p - len;
      return true;
    }
    hold_phase_ = p;
    return false;
  }

  // Envelopes, dynamics and mix of one frame; `dry` is the (delayed) input.
  void finish(const Block& b, float dry_l, float dry_r, float wet_l, float wet_r, float& out_l,
              float& out_r) noexcept {
    // The envelopes run even with dynamics at 0, because meters reports them.
    in_env_ += b.k_env * (std::max(std::abs(dry_l), std::abs(dry_r)) - in_env_);
    out_env_ += b.k_env * (std::max(std::abs(wet_l), std::abs(wet_r)) - out_env_);
    if (b.dynamics > 0) {
      // Pulls the wet level towards the dry one. With envelopes of 0.1 dry and 0.4 wet, r is 0.25,
      // and dynamics of 0.5 gives a gain of 0.5. The small floor avoids dividing by zero in
      // silence.
      const float r = std::clamp(in_env_ / std::max(out_env_, 0.00001f), 0.05f, 8.0f);
      const float g = std::pow(r, b.dynamics);
      wet_l *= g;
      wet_r *= g;
    }
    out_l = dry_l + (wet_l - dry_l) * b.mix;
    out_r = dry_r + (wet_r - dry_r) * b.mix;
  }

  void simple(const Block& b, float drive, std::span<float> left, std::span<float> right) noexcept {
    // Cut into pieces because the work buffers in simple_piece have a fixed size.
    for (std::size_t at = 0; at < left.size(); at += kMaxFrames) {
      const std::size_t n = std::min(left.size() - at, kMaxFrames);
      simple_piece(b, drive, left.data() + at, right.data() + at, n);
    }
  }

  // The simple path in three passes over at most 64 frames: the pre high-pass and the hold
  // clock, then the curve over the whole piece (its values depend on nothing before them),
  // then the tone filter, DC tracker, envelopes and mix. Each step sees the values it would
  // frame by frame. The passes keep the channels interleaved (left, right, left, ...), so a
  // frame is one 8-byte load and the curve runs on two frames per vector.
  void simple_piece(const Block& b, float drive, float* left, float* right, std::size_t n) noexcept {
    // Written as a negated equality so that the initial NAN counts as a change and the first piece
    // computes the gains.
    if (!(drive == drive_db_)) {
      drive_db_ = drive;
      drive_gain_ = std::pow(10.0f, drive / 20);
      drive_comp_ = 1 / std::sqrt(drive_gain_);
      drive_step_ = crush_step(drive);
    }
    const float g = drive_gain_, c = drive_comp_, q = drive_step_;
    alignas(16) float x[2 * kMaxFrames], pre_out[2 * kMaxFrames], shaped[2 * kMaxFrames];
    // Points at the input or at the high-passed copy. x itself keeps the dry signal, which the
    // last pass needs.
    float* h = x;
    for (std::size_t i = 0; i < n; ++i) {
      x[2 * i] = left[i];
      x[2 * i + 1] = right[i];
    }
    if (b.pre) {
      LaneSection pre(ch_[0].pre, ch_[1].pre);
      for (std::size_t i = 0; i < n; ++i) store_pair(pre_out + 2 * i, pre.step(load_pair(x + 2 * i)));
      pre.save(ch_[0].pre, ch_[1].pre);
      h = pre_out;
    }
    if (b.type == 5 || b.type == 8) {
      float held[2] = {ch_[0].held, ch_[1].held};
      for (std::size_t i = 0; i < n; ++i) {
        if (take_hold(b.hold_len))
          for (std::size_t k = 0; k < 2; ++k) {
            const float v = h[2 * i + k];
            held[k] = b.type == 5 ? std::round(v * q) / q : v;
          }
        shaped[2 * i] = held[0];
        shaped[2 * i + 1] = held[1];
      }
      ch_[0].held = held[0];
      ch_[1].held = held[1];
    } else {
      // The clock runs on for types that do not hold, as it does in full.
      for (std::size_t i = 0; i < n; ++i) take_hold(b.hold_len);
      if (b.type == 0) {
        // Vectors cover two frames, so an odd count reads one frame too many: with n = 3 the
        // second vector spans floats 4 to 7. An odd n is below the buffer's even frame count, so
        // the padding fits.
        if (n % 2) h[2 * n] = h[2 * n + 1] = 0;  // the last vector's padding
        for (std::size_t i = 0; i < 2 * n; i += 4)
          vec::store(shaped + i, vec::tanh(vec::load(h + i) * g) * c);
      } else {
        for (std::size_t i = 0; i < 2 * n; ++i) shaped[i] = shape_driven(b.type, h[i] * g, c);
      }
    }
    const float k_dc = b.k_dc, k_env = b.k_env, mix = b.mix, dynamics = b.dynamics;
    LaneSection tone(ch_[0].tone, ch_[1].tone);
    Frame dc = frame(ch_[0].dc, ch_[1].dc);
    float in_env = in_env_, out_env = out_env_;
    for (std::size_t i = 0; i < n; ++i) {
      const Frame dry = load_pair(x + 2 * i);
      const Frame t = tone.step(load_pair(shaped + 2 * i));
      dc += k_dc * (t - dc);
      // The first bracket is the low end the high-pass removed, and is zero when that filter is
      // off.
      Frame wet = (dry - load_pair(h + 2 * i)) + (t - dc);
      in_env += k_env * (frame_peak(dry) - in_env);
      // Measured before the gain below is applied, so the correction does not feed back into its
      // own measurement.
      out_env += k_env * (frame_peak(wet) - out_env);
      if (dynamics > 0) {
        const float r = std::clamp(in_env / std::max(out_env, 0.00001f), 0.05f, 8.0f);
        wet *= std::pow(r, dynamics);
      }
      const Frame out = dry + (wet - dry) * mix;
      left[i] = out[0];
      right[i] = out[1];
    }
    tone.save(ch_[0].tone, ch_[1].tone);
    ch_[0].dc = dc[0];
    ch_[1].dc = dc[1];
    in_env_ = in_env;
    out_env_ = out_env;
  }

  float oversampled(Slot& slot, std::uint32_t type, float v, float c) noexcept {
    const Designs& d = designs();
    if (slot.factor == 1) return shape_driven(type, v, c);
    auto inner = [&](float u) {
      if (slot.factor < 4) return shape_driven(type, u, c);
      // Both samples of a pair must pass through the down filter to keep its history right, but
      // only the first result is kept; that is what halves the rate.
      const float r =
          slot.inner_down.push(shape_driven(type, slot.inner_up.push(u, d.inner_up), c), d.inner_down);
      slot.inner_down.push(shape_driven(type, slot.inner_up.push(0, d.inner_up), c), d.inner_down);
      return r;
    };
    // The same pattern one level up: the real sample, then a zero. At factor 4 the curve is
    // evaluated four times for each input sample.
    const float y = slot.outer_down.push(inner(slot.outer_up.push(v, d.outer_up)), d.outer_down);
    slot.outer_down.push(inner(slot.outer_up.push(0, d.outer_up)), d.outer_down);
    return y;
  }

  void full(const Block& b, std::span<const float> s, bool bands, std::span<float> left,
            std::span<float> right) noexcept {
    // History gathered at another factor belongs to another rate, so a slot is cleared when the
    // factor changes.
    for (auto& ch : ch_)
      for (Slot& slot : ch.slots)
        if (slot.factor != factor_) {
          slot.factor = factor_;
          slot.clear();
        }
    const float drive = s[1];
    std::array<float, 3> gain{}, comp{}, step{};
    const float d[3] = {bands ? std::clamp(drive + s[10], 0.0f, 48.0f) : drive,
                        bands ? std::clamp(drive, 0.0f, 48.0f) : drive,
                        bands ? std::clamp(drive + s[11], 0.0f, 48.0f) : drive};
    // With one band it sits in slot 1 (mid).
    for (std::size_t k = 0; k < 3; ++k) {
      gain[k] = std::pow(10.0f, d[k] / 20);
      comp[k] = 1 / std::sqrt(gain[k]);
      step[k] = crush_step(d[k]);
    }
    if (bands) {
      // Keeps the upper crossover at least half again above the lower: 1000 and 1200 Hz become
      // 1000 and 1500.
      const float low = s[8], high = std::max(s[9], 1.5f * s[8]);
      if (low != low_hz_ || high != high_hz_) {
        low_hz_ = low;
        high_hz_ = high;
        const float top = 0.45f * rate_;
        const float fl = std::clamp(low, 10.0f, top), fh = std::clamp(high, 10.0f, top);
        for (auto& ch : ch_)
          for (std::size_t k = 0; k < 8; ++k)
            ch.xover[k].set(k % 4 < 2 ? BiquadKind::LowPass : BiquadKind::HighPass, rate_, k < 4 ? fl : fh,
                            kButterworthQ, 0);
      }
    }
    const std::size_t delay = latency();
    const bool held_type = b.type == 5 || b.type == 8;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const bool take = take_hold(b.hold_len);
      // Reads `delay` samples behind the write position: w = 5 with a delay of 39 gives 30. With
      // no delay r equals w, so each line below must be written before it is read.
      const std::size_t w = line_pos_, r = (line_pos_ + kLine - delay) & (kLine - 1);
      line_pos_ = (line_pos_ + 1) & (kLine - 1);
      const float x[2] = {left[i], right[i]};
      float wet[2], dry[2];
      for (int k = 0; k < 2; ++k) {
        Channel& ch = ch_[k];
        const float h = b.pre ? ch.pre.step(x[k]) : x[k];
        ch.low[w] = x[k] - h;
        const float low_end = ch.low[r];
        float band[3] = {0, h, 0};
        if (bands) {
          band[0] = ch.xover[1].step(ch.xover[0].step(h));
          // Everything above the lower crossover, which the next two lines split into mid and
          // high.
          const float m = ch.xover[3].step(ch.xover[2].step(h));
          band[1] = ch.xover[5].step(ch.xover[4].step(m));
          band[2] = ch.xover[7].step(ch.xover[6].step(m));
        }
        float sum = 0;
        // Held types skip the oversampler and are quantised without the drive gain. Their sum goes
        // through a delay line instead, so they come out as late as the reported latency says.
        if (held_type) {
          if (take)
            for (std::size_t j = 0; j < 3; ++j)
              ch.held_bands[j] = b.type == 5 ? std::round(band[j] * step[j]) / step[j] : band[j];
          ch.held_out[w] = ch.held_bands[0] + ch.held_bands[1] + ch.held_bands[2];
          sum = ch.held_out[r];
        } else {
          // Only the slots in use are fed; with one band that is slot 1 alone.
          for (std::size_t j = bands ? 0 : 1; j < (bands ? 3 : 2); ++j)
            sum += oversampled(ch.slots[j], b.type, band[j] * gain[j], comp[j]);
        }
        const float t = ch.tone.step(sum);
        ch.dc += b.k_dc * (t - ch.dc);
        wet[k] = low_end + (t - ch.dc);
        ch.dry[w] = x[k];
        dry[k] = ch.dry[r];
      }
      finish(b, dry[0], dry[1], wet[0], wet[1], left[i], right[i]);
    }
  }

  std::array<Channel, 2> ch_{};
  float tone_hz_ = 0, pre_hz_ = 0, low_hz_ = 0, high_hz_ = 0;
  std::size_t line_pos_ = 0;
  // Shared by both channels and both paths.
  float hold_phase_ = 0;
  float rate_ = 0;
  float k_dc_ = 0, k_env_ = 0;
  // The drive's gain, compensation and bitcrush step, worked out again when the drive changes.
  float drive_db_ = NAN;
  float drive_gain_ = 1, drive_comp_ = 1, drive_step_ = 1;
  std::uint32_t factor_ = 1;
  float in_env_ = 0, out_env_ = 0;
};

}  // namespace

float dist_shape(std::uint32_t type, float x, float drive_db) noexcept {
  if (type == 5) {
    const float q = crush_step(drive_db);
    return std::round(x * q) / q;
  }
  // Type 8 changes the signal only over time, so its curve is a straight line.
  if (type == 8) return x;
  const float g = std::pow(10.0f, drive_db / 20);
  return shape_driven(std::min(type, 9u), x * g, 1 / std::sqrt(g));
}

std::unique_ptr<Unit> make_dist() { return std::make_unique<Dist>(); }

}  // namespace dsp::tide::fx
