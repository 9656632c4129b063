#pragma once
// Sine, cosine and tangent for per-sample oscillators and filter sweeps on the audio thread:
// inline polynomials with selects instead of branches, where the library's sinf/cosf/tanf
// are calls of tens of cycles. Angles in turns (1 = a full cycle) for the sine and cosine,
// since every caller keeps its phase in turns. Pure and realtime safe.
//
// fast_sin_turns: reduction to a quarter cycle and an 11th-degree Taylor polynomial, within
// 1.5e-7 of sin(2 pi p) for |p| < 2^20 (the cosine, a quarter turn on, within 5e-7 for 0 <= p < 1). fast_tan:
// the same sine over the same cosine for 0 <= x < pi/2 (filter designs), within 1.5e-6 relative up to 0.45 of
// a half turn (the quarter-turn shift rounds).

namespace dsp {

inline float fast_sin_turns(float p) noexcept {
  constexpr float kRound = 12582912.0f;   // 1.5 * 2^23: adds and takes away to round
  float x = p - ((p + kRound) - kRound);  // -0.5 .. 0.5 turns
  // Fold into -0.25 .. 0.25, where sin(2 pi x) is monotonic: sin(pi - a) = sin(a).
  x = x > 0.25f ? 0.5f - x : x;
  x = x < -0.25f ? -0.5f - x : x;
  const float a = x * 6.28318531f;
  const float a2 = a * a;
  float s = -1.0f / 39916800.0f;
  s = s * a2 + 1.0f / 362880.0f;
  s = s * a2 - 1.0f / 5040.0f;
  s = s * a2 + 1.0f / 120.0f;
  s = s * a2 - 1.0f / 6.0f;
  s = s * a2 + 1.0f;
  return s * a;
}

inline float fast_cos_turns(float p) noexcept { return fast_sin_turns(p + 0.25f); }

// tan(x) for 0 <= x < pi/2.
inline float fast_tan(float x) noexcept {
  const float p = x * 0.159154943f;  // turns
  return fast_sin_turns(p) / fast_sin_turns(0.25f - p);
}

// The same three on every lane of a four-float vector, lane by lane the arithmetic above.
typedef float TrigLanes __attribute__((vector_size(16)));

inline TrigLanes fast_sin_turns(TrigLanes p) noexcept {
  constexpr float kRound = 12582912.0f;
  TrigLanes x = p - ((p + kRound) - kRound);
  x = x > 0.25f ? 0.5f - x : x;
  x = x < -0.25f ? -0.5f - x : x;
  const TrigLanes a = x * 6.28318531f;
  const TrigLanes a2 = a * a;
  TrigLanes s = a2 * (-1.0f / 39916800.0f) + 1.0f / 362880.0f;
  s = s * a2 - 1.0f / 5040.0f;
  s = s * a2 + 1.0f / 120.0f;
  s = s * a2 - 1.0f / 6.0f;
  s = s * a2 + 1.0f;
  return s * a;
}

inline TrigLanes fast_cos_turns(TrigLanes p) noexcept { return fast_sin_turns(p + 0.25f); }

inline TrigLanes fast_tan(TrigLanes x) noexcept {
  const TrigLanes p = x * 0.159154943f;
  return fast_sin_turns(p) / fast_sin_turns(0.25f - p);
}

}  // namespace dsp
