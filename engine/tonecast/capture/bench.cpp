/*
 * Notes are summed from decaying sine partials by `pluck`, strung into seeded riffs by
 * `performance`, and sent through `TrueRig::process_raw`, which chains input EQ, a four-fold
 * oversampled non-linear stage, output EQ, a 20 Hz high-pass and the impulse response from
 * `true_cab`. `backing` takes that same path for its second instrument and mixes it with drums and
 * a synth at set RMS levels, while `add_space` works on a finished part. Within a part the random
 * choices share one xorshift state, so adding or reordering a draw changes the notes after it.
 */
#include "engine/tonecast/capture/bench.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/biquad.h"
#include "engine/dsp/color/oversampler.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/xorshift.h"

namespace tonecast::bench {
namespace {

using dsp::Biquad;
using dsp::BiquadKind;
constexpr float k_pi = std::numbers::pi_v<float>;

// `double(state) / 2^32` stays under 1, but the cast to float rounds the largest states up to 1.0.
// Code that turns a draw into an array index therefore needs a remainder, as in `int(5 * u) % 5`.
struct Rng {
  std::uint32_t state;
  float u01() {
    state = dsp::xorshift(state);
    return float(double(state) / 4294967296.0);
  }
  float r() { return 2 * u01() - 1; }
  float u() { return r() * 0.5f + 0.5f; }
};

Biquad section(BiquadKind kind, float rate, float f, float q = 0.707f, float gain = 0) {
  Biquad b;
  b.set(kind, rate, f, q, gain);
  return b;
}

float run(std::vector<Biquad>& chain, float x) {
  for (Biquad& b : chain) x = b.step(x);
  return x;
}

// Saturates towards 1 above zero and -0.7 below, with slope 1 on both sides of zero so that there
// is no kink: 1 gives 0.63, -1 gives -0.53.
float sat(float z) { return z >= 0 ? 1 - std::exp(-z) : -0.7f * (1 - std::exp(z / 0.7f)); }

float note_hz(float n) { return 440.0f * std::exp2((n - 69.0f) / 12.0f); }

}  // namespace

void pluck(std::vector<float>& buf, std::size_t start, bool bass, std::uint32_t& state, float rate, float f0,
           float amplitude, float seconds, float mute) {
  Rng rng{state};
  // A note past the end adds nothing, but draws its phases all the same, so the notes after
  // it sound as they would in a longer buffer.
  const std::size_t n =
      start < buf.size() ? std::min<std::size_t>(std::size_t(rate * seconds), buf.size() - start) : 0;
  // Partials stay under 0.45 of the rate to avoid aliasing, and number 48 at most: at 48 kHz, 110
  // Hz would allow 196 and is cut to 48, while 600 Hz gets 36.
  const int top = std::min(int(0.45f * rate / f0), 48);
  // B stretches the partials as a stiff string does: for bass, partial 48 lies at sqrt(1.2e-4 *
  // 2304 + 1) = 1.13 times its harmonic frequency.
  const float B = bass ? 1.2e-4f : 6e-5f;
  const float p1 = bass ? 0.22f : 0.16f, p2 = bass ? 0.14f : 0.26f;
  for (int i = 1; i <= top; ++i) {
    const float fi = f0 * float(i) * std::sqrt(B * float(i * i) + 1);
    // The stretch can push a partial over the limit that `top` allowed for; later ones lie higher
    // still.
    if (fi > 0.45f * rate) break;
    const float ai =
        amplitude * std::sin(p1 * k_pi * float(i)) * std::fabs(std::sin(p2 * k_pi * float(i))) / float(i);
    // Partials on a zero of either sine are skipped before their phase is drawn. With p1 = 0.16
    // that happens to the 25th, as 0.16 * 25 = 4.
    if (std::fabs(ai) < 1e-5f) continue;
    const float phi = rng.r() * k_pi;
    // Decay per second grows with the partial number, so the tone darkens as it rings: an open
    // guitar note has 0.835 for partial 1 and 7 for partial 10. A mute of 1 multiplies both by 15.
    float k = (14 * mute + 1) * (0.3f * float(i) + 0.035f * float(i * i) + 0.5f);
    if (bass) k *= 0.6f;
    for (std::size_t j = 0; j < n; ++j) {
      const float t = float(j) / rate;
      buf[start + j] += ai * std::min(float(j) / (0.0015f * rate), 1.0f) * std::exp(-k * t) *
                        std::sin(phi + 2 * k_pi * fi * t);
    }
  }
  const std::size_t pick = std::size_t(0.004f * rate);
  float s = 0;
  for (std::size_t j = 0; j < std::min(pick, n); ++j) {
    s += (rng.r() - s) * 0.4f;
    buf[start + j] += (1 - float(j) / float(pick)) * amplitude * 0.25f * s;
  }
  // Hands the advanced state back, so the caller's next draw continues the sequence instead of
  // repeating this note's.
  state = rng.state;
}

std::vector<float> performance(int style, std::uint32_t seed, float rate, double seconds) {
  std::vector<float> out(std::size_t(double(rate) * seconds), 0.0f);
  std::uint32_t st = seed * 2654435769u;
  if (st == 0 || st == 1) st = 1;
  st ^= 0x51ED270Bu;
  Rng rng{st};
  constexpr float tempos[] = {104, 126, 92, 138};
  // Tempo follows seed % 4, progression and final level follow seed % 3, so seeds 12 apart share
  // all three and differ in their draws.
  const float b = 60.0f / tempos[seed % 4];
  constexpr int progs[3][4] = {{40, 43, 45, 47}, {45, 48, 50, 43}, {42, 45, 40, 47}};
  const int* prog = progs[seed % 3];
  double t = 0.05;
  const auto at = [&](double tt) { return std::size_t(double(rate) * tt); };
  // `k` counts events, not beats: the root moves on after eight of them, however long they last. A
  // part shorter than 0.25 s gets no notes.
  for (int k = 0; t < seconds - 0.2; ++k) {
    const float R = float(prog[(k / 8) % 4]);
    const std::size_t s0 = at(t);
    const float v = 0.55f + 0.4f * rng.u();
    double step = 0;
    // `pluck` draws from the same state as the rhythm choices below, so a change to a note's
    // partials also changes which events follow.
    const auto note = [&](std::size_t s, float n, float amp, float dur, float mute, bool bass) {
      pluck(out, s, bass, rng.state, rate, note_hz(n), amp, dur, mute);
    };
    const auto strum = [&](float ms, float amp, float dur) {
      constexpr float iv[] = {0, 7, 12, 16};
      for (int i = 0; i < 4; ++i) note(s0 + at(ms * 0.001 * i), R + iv[i], amp, dur, 0, false);
    };
    if (style == 0) {
      if (k % 8 == 7 && seed % 2 == 0) {
        strum(12, v * 0.3f, 1.5f * b);
        step = b;
      } else {
        constexpr float A[] = {0, 7, 12, 16, 19, 12, 16, 7};
        note(s0, R + 12 + A[(seed + std::uint32_t(k)) % 8], v * 0.5f, 1.8f * b, 0, false);
        step = 0.5 * b;
      }
    } else if (style == 1) {
      // `c` is 4 when `u` returns 1; the remainder folds that into the single-note case, which
      // gets about a quarter of the draws.
      const int c = int(4 * rng.u());
      if (c % 4 != 0) {
        strum(8, v * 0.3f, 0.95f * b);
        step = k % 3 == 2 ? 0.5 * b : b;
      } else {
        constexpr float P[] = {0, 3, 5, 7, 10};
        note(s0, R + 12 + P[int(5 * rng.u()) % 5], v * 0.5f, 0.9f * b, 0, false);
        step = 0.5 * b;
      }
    } else if (style == 2) {
      const int c = int(10 * rng.u()) % 10;
      if (c < 5) {
        note(s0, R, v * 0.5f, 0.24f * b, 1, false);
        note(s0, R + 7, v * 0.35f, 0.24f * b, 1, false);
        step = 0.25 * b;
      } else if (c < 8) {
        for (const float iv : {0.0f, 7.0f, 12.0f}) note(s0, R + iv, v * 0.33f, 0.95f * b, 0, false);
        step = b;
      } else {
        constexpr float P[] = {0, 3, 5, 7};
        note(s0, R + 24 + P[int(4 * rng.u()) % 4], v * 0.5f, 0.9f * b, 0, false);
        step = 0.5 * b;
      }
    } else {
      // Zero stands twice, so the root comes up about twice as often as each other interval. With
      // R = 40 it is note 28, 41.2 Hz.
      constexpr float I[] = {0, 0, 7, 12, 10, 5};
      const float n = R - 12 + I[int(6 * rng.u()) % 6];
      const float mute = int(5 * rng.u()) % 5 == 0 ? 0.6f : 0.0f;
      const double d = int(3 * rng.u()) % 3 == 0 ? b : 0.5 * b;
      note(s0, n, v * 0.6f, float(0.95 * d), mute, true);
      step = d;
    }
    t += step;
    if (k % 16 == 15) t += 0.5 * b;
  }
  Biquad lp = style < 3 ? section(BiquadKind::LowPass, rate, 3100, 2.0f)
                        : section(BiquadKind::LowPass, rate, 2100, 0.8f);
  Biquad hp = section(BiquadKind::HighPass, rate, 30);
  float peak = 1e-9f;
  for (float& x : out) {
    x = hp.step(lp.step(x));
    peak = std::max(peak, std::fabs(x));
  }
  // Puts the peak at -9, -10.5 or -12 dB, that is 0.355, 0.299 or 0.251. A silent part divides by
  // the 1e-9 floor and stays at zero.
  const float g = std::pow(10.0f, (-9.0f - 1.5f * float(seed % 3)) / 20.0f) / peak;
  for (float& x : out) x *= g;
  return out;
}

// Records how a filter chain answers a single unit sample, then adds one reflection and a fade. A
// `v` outside 0 to 2 takes the default case.
std::vector<float> true_cab(int v, float rate) {
  const std::size_t n = std::max<std::size_t>(1, std::size_t(rate * 0.04f));
  float hp, pk, lp, pr;
  switch (v) {
    case 0:
      hp = 75, pk = 105, lp = 5600, pr = 2400;
      break;
    case 1:
      hp = 95, pk = 125, lp = 4700, pr = 3100;
      break;
    case 2:
      hp = 105, pk = 140, lp = 5200, pr = 3600;
      break;
    default:
      hp = 42, pk = 70, lp = 3300, pr = 1500;
      break;
  }
  std::vector<Biquad> chain = {
      section(BiquadKind::HighPass, rate, hp, 1.0f), section(BiquadKind::Peak, rate, pk, 2.0f, 5),
      section(BiquadKind::Peak, rate, 3.6f * pk, 0.9f, -4.5f), section(BiquadKind::Peak, rate, pr, 1.6f, 5)};
  // The seed depends on `v` alone, so a cabinet keeps the same seven resonances. They fall between
  // 600 Hz and 600 * 2^3.2 = 5514 Hz, capped at `lp`, with gains within 3.5 dB either way.
  Rng rng{(std::uint32_t(v + 1) * 2654435769u) ^ 0x7F4A7C15u};
  for (int i = 0; i < 7; ++i) {
    // One declaration draws these left to right; as two arguments of the call below, their order
    // would be unspecified.
    const float r1 = rng.r(), r2 = rng.r();
    chain.push_back(
        section(BiquadKind::Peak, rate, std::min(600.0f * std::exp2((r1 + 1) * 1.6f), lp), 5.0f, r2 * 3.5f));
  }
  chain.push_back(section(BiquadKind::LowPass, rate, lp, 1.1f));
  chain.push_back(section(BiquadKind::LowPass, rate, 1.15f * lp, 0.7f));
  chain.push_back(section(BiquadKind::LowPass, rate, 1.4f * lp, 0.6f));
  std::vector<float> h(n);
  for (std::size_t i = 0; i < n; ++i) h[i] = run(chain, i == 0 ? 1.0f : 0.0f);
  const std::size_t D = std::size_t(rate * 0.00085f);
  // Going down, `h[i - D]` is still unchanged, so this adds a single reflection and not a feedback
  // train. The test for `D > 0` also lets the loop end, as an unsigned `i >= 0` never fails.
  if (D > 0)
    for (std::size_t i = n - 1; i >= D; --i) h[i] += 0.35f * h[i - D];
  // A linear fade keeps the cut response from ending on a step: of 1920 taps it covers the last
  // 384 and brings the final one to 0.
  const std::size_t m = n / 5;
  for (std::size_t j = 0; j < m; ++j) h[n - 1 - j] *= float(j) / float(m);
  return h;
}

TrueRig::TrueRig(int model, float rate) : model_(model) {
  os_.set(4, rate);
  float flo = 150, fhi = 6000;
  if (model == 2) flo = 200, fhi = 5500;
  // `shape` runs once per sub-sample, so the coefficients are for four times the rate: 150 Hz at
  // 48 kHz gives 1 - exp(-0.0049) = 0.0049.
  c_lo_ = 1 - std::exp(-2 * k_pi * flo / (4 * rate));
  c_hi_ = 1 - std::exp(-2 * k_pi * fhi / (4 * rate));
  clean_ = section(BiquadKind::LowPass, rate, 200);
  switch (model) {
    case 0:
      in_ = {section(BiquadKind::HighPass, rate, 60), section(BiquadKind::HighShelf, rate, 2500, 0.707f, 4)};
      out_ = {section(BiquadKind::Peak, rate, 400, 0.8f, -2)};
      break;
    case 1:
      in_ = {section(BiquadKind::HighPass, rate, 110), section(BiquadKind::Peak, rate, 900, 0.7f, 6)};
      out_ = {section(BiquadKind::LowPass, rate, 5200, 0.6f),
              section(BiquadKind::LowShelf, rate, 150, 0.707f, 3)};
      break;
    case 2:
      in_ = {section(BiquadKind::HighPass, rate, 180), section(BiquadKind::Peak, rate, 1200, 0.6f, 9)};
      out_ = {section(BiquadKind::Peak, rate, 550, 0.8f, -6),
              section(BiquadKind::LowShelf, rate, 120, 0.707f, 4),
              section(BiquadKind::HighShelf, rate, 3500, 0.707f, 3)};
      break;
    default:
      in_ = {section(BiquadKind::HighPass, rate, 32)};
      out_ = {section(BiquadKind::Peak, rate, 800, 0.8f, 3)};
      break;
  }
}

float TrueRig::shape(float z) {
  switch (model_) {
    case 0: {
      // Less the output at silence (0.08 / 1.08).
      const float v = 5 * z + 0.08f;
      return v / (std::fabs(v) + 1) - 0.0740741f;
    }
    case 1: {
      const float a = std::atan(30 * z) * 2 / k_pi;
      // These two steps form a band-pass: `e_` follows the lows, which are subtracted, and `f_`
      // smooths away the highs.
      e_ += c_lo_ * (a - e_);
      f_ += c_hi_ * (a - e_ - f_);
      float o = sat(4 * f_);
      // Follows the level quickly upwards and slowly downwards, about 2.6 ms against 174 ms at a
      // base rate of 48 kHz, so loud playing lowers the gain and it recovers gradually.
      env_ += (std::fabs(o) - env_) * (std::fabs(o) > env_ ? 0.002f : 0.00003f);
      o = o / (0.5f * env_ + 1);
      return o - 0.15f * o * o * o;
    }
    case 2: {
      const float t = 60 * z;
      const float h = t / std::sqrt(t * t + 1);
      e_ += c_lo_ * (h - e_);
      f_ += c_hi_ * (h - e_ - f_);
      const float o = sat(8 * f_);
      // `sat` limits its two sides at different levels, which leaves an offset; this second
      // band-pass takes it out before the last clipping.
      g_ += c_lo_ * (o - g_);
      h_ += c_hi_ * (o - g_ - h_);
      float c = 4 * h_;
      // Linear up to 0.6, then bends towards 1 without a break in slope: 1 becomes 0.6 + 0.4 * (1
      // - exp(-1)) = 0.853.
      if (std::fabs(c) >= 0.6f)
        c = std::copysign(0.6f + 0.4f * (1 - std::exp((std::fabs(c) - 0.6f) / -0.4f)), c);
      return c;
    }
    default: {
      const float b = 9 * z + 0.15f;
      const float o = b / std::sqrt(b * b + 1) - 0.14834046f;
      env_ += (std::fabs(o) - env_) * (std::fabs(o) > env_ ? 0.001f : 0.00002f);
      return o / (0.8f * env_ + 1);
    }
  }
}

std::vector<float> TrueRig::run_samples(const std::vector<float>& x) {
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float p = run(in_, x[i]);
    const float L = clean_.step(p);
    float v = 0;
    for (std::uint64_t k = 0; k < 4; ++k) {
      // All four sub-samples must pass through `shape` in order, since its states step at the
      // four-fold rate; the result at k = 0 is the one kept.
      const float c = os_.downsample(shape(os_.upsample(k, p)));
      if (k == 0) v = c;
    }
    const float mix = model_ == 3 ? 2 * L + 0.6f * v : v;
    y[i] = run(out_, mix);
  }
  return y;
}

std::vector<float> TrueRig::process_raw(int model, const std::vector<float>& x, float rate) {
  TrueRig rig(model, rate);
  std::vector<float> y = rig.run_samples(x);
  Biquad hp20 = section(BiquadKind::HighPass, rate, 20);
  for (float& v : y) v = hp20.step(v);
  return cab::convolve(y, true_cab(model, rate));
}

std::pair<std::vector<float>, std::vector<float>> add_space(const std::vector<float>& x, float rate) {
  const std::size_t n = x.size();
  std::vector<float> ch[2] = {x, x};
  for (int c = 0; c < 2; ++c) {
    std::vector<float>& o = ch[c];
    // The right channel's echo comes 12 ms later, and its comb delays below are 1.3 ms longer,
    // which sets the two channels apart.
    const std::size_t D = std::size_t(rate * (0.34f + 0.012f * float(c)));
    std::vector<float> e(n);
    // The line feeds back, so repeats reach the output at 0.28, then 0.28 * 0.35 = 0.098, and so
    // on.
    for (std::size_t i = 0; i < n; ++i) e[i] = x[i] + (i >= D ? 0.35f * e[i - D] : 0.0f);
    for (std::size_t i = D; i < n; ++i) o[i] += 0.28f * e[i - D];
    std::vector<float> wet(n, 0.0f);
    constexpr float T[] = {29.7f, 37.1f, 41.1f, 43.7f};
    for (int k = 0; k < 4; ++k) {
      const std::size_t d = std::max<std::size_t>(1, std::size_t(rate * (T[k] + 1.3f * float(c)) / 1000));
      // Gain per pass for a 60 dB fall in 1.4 s whatever the delay: 29.7 ms gives 10^-0.0636 =
      // 0.864. The smoothing in `s` makes the highs die sooner.
      const float g = std::pow(10.0f, -3 * (float(d) / rate) / 1.4f);
      std::vector<float> y(n);
      float s = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const float f = i >= d ? y[i - d] : 0.0f;
        s += (f - s) * 0.6f;
        y[i] = g * s + x[i];
        wet[i] += (k % 2 == 0 ? 0.25f : -0.25f) * f;
      }
    }
    // Two all-pass filters in series make the comb echoes denser. The test for `D2 > 0` keeps
    // `a[i]` from being read before it is set.
    for (const std::size_t D2 : {std::size_t(rate * 0.005f), std::size_t(rate * 0.0017f)}) {
      std::vector<float> a(n), w(n);
      for (std::size_t i = 0; i < n; ++i) {
        const float h = i >= D2 && D2 > 0 ? a[i - D2] : 0.0f;
        a[i] = 0.5f * h + wet[i];
        w[i] = h - 0.5f * a[i];
      }
      wet = std::move(w);
    }
    for (std::size_t i = 0; i < n; ++i) o[i] += 0.3f * wet[i];
  }
  return {std::move(ch[0]), std::move(ch[1])};
}

std::pair<std::vector<float>, std::vector<float>> backing(std::size_t N, bool bass, std::uint32_t seed,
                                                          float rate, float level) {
  std::vector<float> L(N, 0.0f), R(N, 0.0f);
  const std::size_t Y = std::size_t(rate * 60 / 118), step = Y / 2;
  // Zero would hold a xorshift at zero, so seeds 0 and 1 share their drum noise; the second
  // instrument still differs through seed % 5.
  Rng rng{seed == 0 || seed == 1 ? 1u : seed};
  for (std::size_t i = 0; step > 0 && i * step < N; ++i) {
    const std::size_t s0 = i * step, left = N - s0;
    if (i % 8 == 5 || i % 4 == 0) {
      float phase = 0;
      for (std::size_t j = 0; j < std::min(std::size_t(0.2f * rate), left); ++j) {
        const float t = float(j) / rate;
        // Sums a frequency falling from 168 Hz towards 48 Hz into a phase in cycles, so the pitch
        // glides without jumps.
        phase += (48 + 120 * std::exp(-40 * t)) / rate;
        const float v = std::exp(-18 * t) * std::sin(2 * k_pi * phase);
        L[s0 + j] += v;
        R[s0 + j] += v;
      }
    }
    if (i % 4 == 2) {
      for (std::size_t j = 0; j < std::min(std::size_t(0.16f * rate), left); ++j) {
        const float t = float(j) / rate;
        const float v =
            0.8f * rng.r() * std::exp(-28 * t) + 0.5f * std::sin(2 * k_pi * 195 * t) * std::exp(-30 * t);
        L[s0 + j] += 0.9f * v;
        R[s0 + j] += 0.75f * v;
      }
    }
    float prev = 0;
    for (std::size_t j = 0; j < std::min(std::size_t(0.04f * rate), left); ++j) {
      const float t = float(j) / rate;
      const float r = rng.r();
      const float v = std::exp(-120 * t) * (r - prev) * 0.3f;
      prev = r;
      L[s0 + j] += 0.5f * v;
      R[s0 + j] += v;
    }
  }
  const auto rms = [](const std::vector<float>& v, std::size_t n) {
    double s = 0;
    for (std::size_t i = 0; i < n; ++i) s += double(v[i]) * v[i];
    return float(std::sqrt(s / double(std::max<std::size_t>(n, 1))));
  };
  std::vector<float> mid(N);
  for (std::size_t i = 0; i < N; ++i) mid[i] = (L[i] + R[i]) / 2;
  const float g = 1.25f * level / std::max(rms(mid, N), 1e-9f);
  for (std::size_t i = 0; i < N; ++i) L[i] *= g, R[i] *= g;

  constexpr int notes[] = {57, 60, 62, 64, 62, 60, 59, 55};
  std::vector<float> synth(N, 0.0f);
  Biquad b1, b2;
  float phase = 0;
  for (std::size_t i = 0; Y > 0 && i < N; ++i) {
    const float t = float(i) / rate;
    // The test holds at i = 0, so both filters are tuned before their first step. Their centres
    // move in opposite directions, 350 to 850 Hz against 2000 to 1000 Hz.
    if (i % 64 == 0) {
      b1.set(BiquadKind::BandPass, rate, 600 + 250 * std::sin(2 * k_pi * 0.45f * t), 4, 0);
      b2.set(BiquadKind::BandPass, rate, 1500 - 500 * std::sin(2 * k_pi * 0.45f * t), 5, 0);
    }
    const float f = note_hz(float(notes[(i / (2 * Y)) % 8]));
    phase += f * (1 + 0.012f * std::sin(2 * k_pi * 5.3f * t)) / rate;
    phase -= std::floor(phase);
    const float saw = 2 * phase - 1;
    const float a = b1.step(saw), c = b2.step(saw);
    // A note takes two beats and sounds for the first 80 percent; the last 8 beats of each 32
    // rest. Oscillator and filters run on through the gaps.
    const bool sounds = float(i % (2 * Y)) < 0.8f * float(2 * Y) && (i / (8 * Y)) % 4 != 3;
    synth[i] = sounds ? a + 0.7f * c : 0.0f;
  }
  const float gs = 0.9f * level * 1.414f / std::max(rms(synth, N), 1e-9f);
  for (std::size_t i = 0; i < N; ++i) L[i] += synth[i] * gs, R[i] += synth[i] * gs;

  const std::uint32_t s2 = seed % 5 + 3;
  std::vector<float> part = bass ? TrueRig::process_raw(1, performance(1, s2, rate, double(N) / rate), rate)
                                 : TrueRig::process_raw(3, performance(3, s2, rate, double(N) / rate), rate);
  float peak = 1e-9f;
  for (const float v : part) peak = std::max(peak, std::fabs(v));
  for (float& v : part) v *= 0.5f / peak;
  // Going from N to seconds and back truncates, which can leave the part a sample short of N.
  const std::size_t shared = std::min(N, part.size());
  const float gp = (bass ? 0.9f * level * 0.91832f : level * 1.414f) / std::max(rms(part, shared), 1e-9f);
  for (std::size_t i = 0; i < shared; ++i) L[i] += part[i] * gp, R[i] += part[i] * gp;
  return {std::move(L), std::move(R)};
}

}  // namespace tonecast::bench
