/*
 * Adds generated harmonics of the low band to a stereo signal. set_params only moves glide
 * targets; process works in short chunks, stepping the crossover glide once per chunk and
 * redesigning the filters when it has moved. Within a chunk, each sample is split into bands, its
 * mono low band is shaped and filtered, and the result is mixed back into both channels. Filter,
 * glide and envelope state is copied to locals and must be written back, or the next chunk would
 * resume from stale state. prepare has to come first, since coefficients and glide times depend on
 * the rate.
 */
#include "engine/dsp/color/bassenh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/minmax.h"
#include "engine/dsp/quad_biquad.h"

namespace dsp::color::bassenh {

namespace {
// Also the step of the frequency glide and the size of the per-chunk buffers.
constexpr std::size_t kChunk = 32;
// Butterworth sections: Q = 1 / sqrt 2, so alpha = sin w / 1.4142135.
constexpr float kQ = 0.70710678f;
}  // namespace

BassEnh::BassEnh() : traces_(0, 3), designed_(std::numeric_limits<float>::quiet_NaN()) {
  for (Smoother* s : {&freq_, &harmonics_, &bass_, &output_}) s->coef = 0.001f;
}

// Two equal Butterworth sections in series put each band 6 dB down at the crossover with matching
// phase, so low plus high sums flat when the bass gain is 1. With freq at 100 Hz the harmonics are
// kept between about 100 and 600 Hz.
void BassEnh::design(float freq) noexcept {
  for (auto& ch : split_) {
    ch[0].set(BiquadKind::LowPass, rate_, freq, kQ, 0.0f);
    ch[1].set(BiquadKind::LowPass, rate_, freq, kQ, 0.0f);
    ch[2].set(BiquadKind::HighPass, rate_, freq, kQ, 0.0f);
    ch[3].set(BiquadKind::HighPass, rate_, freq, kQ, 0.0f);
  }
  harmonic_[0].set(BiquadKind::HighPass, rate_, freq, kQ, 0.0f);
  harmonic_[1].set(BiquadKind::HighPass, rate_, freq, kQ, 0.0f);
  harmonic_[2].set(BiquadKind::LowPass, rate_, 6.0f * freq, kQ, 0.0f);
  harmonic_[3].set(BiquadKind::LowPass, rate_, 6.0f * freq, kQ, 0.0f);
  release_ = fx::env_coef(0.06f, rate_);
}

void BassEnh::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  rate_ = sample_rate;
  // This glide advances once per chunk, so it gets the chunk rate: 1500 steps a second at 48 kHz.
  freq_.set_time(0.03f, rate_ / static_cast<float>(kChunk));
  for (Smoother* s : {&harmonics_, &bass_, &output_}) s->set_time(0.02f, rate_);
  // NaN forces a redesign at the first chunk; the call below already gives the filters
  // coefficients for the new rate, using 100 Hz while the glide holds no positive value.
  designed_ = std::numeric_limits<float>::quiet_NaN();
  design(freq_.current > 0.0f ? freq_.current : 100.0f);
  traces_.set_sample_rate(rate_);
}

void BassEnh::set_params(const ParamMap& params) noexcept {
  freq_.set_target(std::clamp(fx::read(params, "freq", 100.0f), 20.0f, 400.0f));
  harmonics_.set_target(std::clamp(fx::read(params, "harmonics", 0.5f), 0.0f, 1.0f));
  bass_.set_target(fx::db_to_gain(fx::read(params, "bass_db", 0.0f)));
  output_.set_target(fx::db_to_gain(fx::read(params, "output_db", 0.0f)));
}

void BassEnh::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t n = std::min(left.size(), right.size());
  tap::Ring& in_ring = traces_.tap->ring(0);
  tap::Ring& out_ring = traces_.tap->ring(1);
  tap::Ring& h_ring = traces_.tap->ring(2);
  float peak_h = 0.0f;
  float peak_out = 0.0f;
  for (std::size_t chunk = 0; chunk < n; chunk += kChunk) {
    const float freq = freq_.next();
    // Written as a negated <= so that a NaN in designed_ counts as moved; a plain > would be false
    // and skip the design. Comparing with the last designed value lets slow drift add up until it
    // passes 0.01 Hz.
    if (!(std::fabs(freq - designed_) <= 0.01f)) {
      designed_ = freq;
      design(freq);
    }
    const std::size_t end = std::min(n, chunk + kChunk);
    // The band split's four chains (low left, low right, high left, high right) as the lanes
    // of two sections, glides, envelope and harmonic filters in locals for the chunk (the
    // buffers' stores could alias members), and the rings fed once per chunk.
    auto& sl = split_[0];
    auto& sr = split_[1];
    QuadBiquad split1 = QuadBiquad::of(sl[0], sr[0], sl[2], sr[2]);
    QuadBiquad split2 = QuadBiquad::of(sl[1], sr[1], sl[3], sr[3]);
    std::array<Biquad, 4> harmonic = harmonic_;
    Smoother harmonics = harmonics_, bass_g = bass_, output_g = output_;
    float envelope = envelope_;
    const float release = release_;
    std::array<float, kChunk> in_mono, out_mono, added_run;
    for (std::size_t i = chunk; i < end; ++i) {
      const float amount = harmonics.next();
      const float bass = bass_g.next();
      const float output = output_g.next();
      const float in_l = left[i];
      const float in_r = right[i];
      // The tiny offset keeps the filter recursions out of slow denormal numbers during silence.
      const float xl = in_l + 1e-20f, xr = in_r + 1e-20f;
      const Frame bands = split2.step(split1.step(Frame{xl, xr, xl, xr}));
      const float low[2] = {bands[0], bands[1]};
      const float high[2] = {bands[2], bands[3]};
      // Low content in opposite phase on the two channels cancels here and makes no harmonics.
      const float m = 0.5f * (low[0] + low[1]);
      const float mag = std::fabs(m);
      // Attack is instant, so the envelope is at least the current magnitude and the shaper's
      // input stays within -1 to 1.
      envelope = mag > envelope ? mag : mag + release * (envelope - mag);
      float h = 1e-20f;
      if (envelope > 1e-5f) {
        // The envelope normalises the shaper's input, so any level makes the same harmonics.
        const float x = std::clamp(m / dsp::fmaxf(envelope, 1e-6f), -1.0f, 1.0f);
        const float x2 = x * x;
        // Chebyshev polynomials turn cos(a) into cos(2a), cos(3a) and cos(4a). For x = 0.5 they
        // give -0.5, -1 and -0.5, and the weighted sum is -0.45 - 0.55 - 0.125 = -1.125, which the
        // envelope then scales back to the signal's level.
        const float t2 = 2.0f * x2 - 1.0f;
        const float t3 = (4.0f * x2 - 3.0f) * x;
        const float t4 = 8.0f * x2 * x2 - 8.0f * x2 + 1.0f;
        h = envelope *
                (k_harmonic_weights[0] * t2 + k_harmonic_weights[1] * t3 + k_harmonic_weights[2] * t4) +
            1e-20f;
      }
      // Runs even when the shaper was skipped, so the filters' tails decay naturally. The
      // high-pass pair also removes the constant offset the even polynomials can leave.
      for (Biquad& b : harmonic) h = b.step(h);
      const float added = h * amount * k_added_gain;
      left[i] = output * (bass * low[0] + high[0] + added);
      right[i] = output * (bass * low[1] + high[1] + added);
      in_mono[i - chunk] = 0.5f * (in_l + in_r);
      out_mono[i - chunk] = 0.5f * (left[i] + right[i]);
      added_run[i - chunk] = added;
      peak_h = dsp::fmaxf(peak_h, std::fabs(added));
      peak_out = dsp::fmaxf(peak_out, dsp::fmaxf(std::fabs(left[i]), std::fabs(right[i])));
    }
    // The lane order must match the one used to load, or state would move between channels and
    // bands.
    split1.store(sl[0], sr[0], sl[2], sr[2]);
    split2.store(sl[1], sr[1], sl[3], sr[3]);
    harmonic_ = harmonic;
    harmonics_ = harmonics;
    bass_ = bass_g;
    output_ = output_g;
    envelope_ = envelope;
    const std::size_t len = end - chunk;
    in_ring.write(std::span<const float>(in_mono.data(), len));
    out_ring.write(std::span<const float>(out_mono.data(), len));
    h_ring.write(std::span<const float>(added_run.data(), len));
  }
  traces_.tap->set_bin(0, envelope_);
  traces_.tap->set_bin(1, peak_h);
  traces_.tap->set_bin(2, peak_out);
}

// Glides and designed_ are kept, so sound resumes at the current settings.
void BassEnh::reset() noexcept {
  for (auto& ch : split_) {
    for (Biquad& b : ch) b.clear();
  }
  for (Biquad& b : harmonic_) b.clear();
  envelope_ = 0.0f;
}

}  // namespace dsp::color::bassenh
