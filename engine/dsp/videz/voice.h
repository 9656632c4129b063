#pragma once
// Videz's audio path at four times the sample rate: band-limited oscillators with hard sync,
// the sub and noise sources and the saturator (the ladder is in ladder.h). The
// pieces are inline because the device calls them four times per output sample.
// Audio thread; everything is plain state.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace dsp::videz::voice {

// The soft saturator: x (x² + 27) / (9 x² + 27), clamped to ±1 (exactly ±1 beyond |x| 4.97).
// The rational reaches 1 at |x| = 3 and f(x) − 1 = (x − 3)³ / (9 x² + 27) stays positive
// above, so clamping the input to ±3 gives the same curve without a branch.
inline float sat(float x) noexcept {
  x = std::min(std::max(x, -3.0f), 3.0f);
  const float x2 = x * x;
  return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// 2^x to within 8.6e-5 relative error (0.15 cent), for pitches and cutoffs (|x| < 120).
inline float exp2_fast(float x) noexcept {
  x = std::clamp(x, -126.0f, 126.0f);
  // floor by truncation: exact in this range and free of the libm call or rounding-mode
  // dance std::floor costs without SSE4.1.
  const std::int32_t t = std::int32_t(x);
  const float fl = float(t - (float(t) > x ? 1 : 0));
  const float f = x - fl;
  // A polynomial of 2^f on [0, 1): the series cut after its sixth term, worst at f near 1.
  const float p =
      1.0f + f * (0.69314720f + f * (0.24022652f + f * (0.05550357f + f * (0.00961804f + f * 0.00133336f))));
  const std::int32_t e = (std::int32_t(fl) + 127) << 23;
  return p * std::bit_cast<float>(e);
}

// sin(2π p) for p in [0, 1).
inline float sin_cycle(float p) noexcept {
  // Fold to -0.5..0.5 and use an odd polynomial in x = 2π p.
  float q = p - (p >= 0.5f ? 1.0f : 0.0f);
  const float x = 6.2831853f * q;
  float y = x;
  // Reduce to -π/2..π/2 by symmetry.
  if (y > 1.5707963f) y = 3.1415927f - y;
  if (y < -1.5707963f) y = -3.1415927f - y;
  const float y2 = y * y;
  return y * (1 + y2 * (-1.0f / 6 + y2 * (1.0f / 120 + y2 * (-1.0f / 5040 + y2 * (1.0f / 362880)))));
}

// `inv` is 1 / dt, computed once per output sample.
inline float blep(float x, float dt, float inv) noexcept {
  if (x < dt) {
    const float t = 1 - x * inv;
    return -0.5f * t * t;
  }
  if (x > 1 - dt) {
    const float t = 1 + (x - 1) * inv;
    return 0.5f * t * t;
  }
  return 0;
}

inline float blamp(float x, float dt, float inv) noexcept {
  if (x < dt) {
    const float t = 1 - x * inv;
    return t * t * t / 6;
  }
  if (x > 1 - dt) {
    const float t = 1 + (x - 1) * inv;
    return t * t * t * (1.0f / 6);
  }
  return 0;
}

// x - floor(x) for x in [0, 2) and in (-1, 1): exact, one compare instead of a floor.
inline float wrap_up(float x) noexcept { return x >= 1 ? x - 1 : x; }
inline float wrap_down(float x) noexcept { return x < 0 ? x + 1 : x; }

// A waveform as a blend of triangle, saw and pulse.
struct Blend {
  float tri = 0, saw = 1, pulse = 0, duty = 0.5f;
};

// The blend of wave choice `wave` (0 triangle … 6 variable) at `shape` (0..1) and a pulse-width
// offset `pwm`.
inline Blend blend_of(int wave, float shape, float pwm) noexcept {
  Blend b{0, 0, 0, 0.5f};
  const float sweep = (shape - 0.5f) * 0.76f + pwm;
  switch (wave) {
    case 0:
      b.tri = 1;
      break;
    case 1:
      b.tri = b.saw = 0.5f;
      break;
    case 2:
      b.saw = 1;
      break;
    case 3:
      b.pulse = 1;
      b.duty = 0.5f + sweep;
      break;
    case 4:
      b.pulse = 1;
      b.duty = 0.3f + sweep;
      break;
    case 5:
      b.pulse = 1;
      b.duty = 0.12f + sweep;
      break;
    default: {
      const float m = std::clamp(shape + pwm, 0.0f, 1.0f);
      if (m < 1.0f / 3) {
        b.tri = 1 - 3 * m;
        b.saw = 3 * m;
      } else if (m < 2.0f / 3) {
        b.saw = 1 - 3 * (m - 1.0f / 3);
        b.pulse = 3 * (m - 1.0f / 3);
      } else {
        b.pulse = 1;
        b.duty = 0.5f - 3 * (m - 2.0f / 3) * 0.44f;
      }
      break;
    }
  }
  b.duty = std::clamp(b.duty, 0.03f, 0.97f);
  return b;
}

// The blend without band-limiting corrections at phase p (the modulation source of osc 3 and
// the sync jump).
inline float naive(const Blend& b, float p) noexcept {
  float v = 0;
  if (b.saw != 0) v += b.saw * (2 * p - 1);
  if (b.pulse != 0) v += b.pulse * ((p < b.duty ? 1.0f : -1.0f) - (2 * b.duty - 1));
  if (b.tri != 0) v += b.tri * (1 - 4 * std::abs(p - 0.5f));
  return v;
}

// The band-limited blend at phase p (without the sync correction).
inline float band_limited(const Blend& b, float p, float dt, float inv) noexcept {
  float v = 0;
  if (b.saw != 0) v += b.saw * ((2 * p - 1) - 2 * blep(p, dt, inv));
  if (b.pulse != 0) {
    const float lim = std::min(dt, 0.49f);
    const float d = std::clamp(b.duty, lim, 1 - lim);
    const float n = p < d ? 1.0f : -1.0f;
    v += b.pulse * (n + 2 * blep(p, dt, inv) - 2 * blep(wrap_up(p - d + 1), dt, inv) - (2 * d - 1));
  }
  if (b.tri != 0)
    v += b.tri *
         ((1 - 4 * std::abs(p - 0.5f)) + 8 * dt * (blamp(p, dt, inv) - blamp(wrap_up(p + 0.5f), dt, inv)));
  return v;
}

struct Osc {
  float phase = 0;
  bool sync_pending = false;
  float jump = 0, fraction = 0;

  // The band-limited sample at the current phase (before it advances).
  float sample(const Blend& b, float dt, float inv) const noexcept {
    float v = band_limited(b, phase, dt, inv);
    if (sync_pending) {
      const float r = std::max(1 - fraction, 0.0f);
      v += -0.5f * jump * r * r;
    }
    return v;
  }

  // Advances the phase; true when it wrapped, with the fraction of the sample since the wrap.
  bool advance(float dt, float& wrap) noexcept {
    phase += dt;
    if (phase < 1) return false;
    phase -= 1;
    if (phase >= 1) phase -= std::floor(phase);
    wrap = dt > 0 ? std::min(phase / dt, 1.0f) : 0.0f;
    return true;
  }
};

}  // namespace dsp::videz::voice
