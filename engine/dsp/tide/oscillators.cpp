#include "engine/dsp/tide/oscillators.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <immintrin.h>

#include "engine/dsp/constants.h"
#include "engine/dsp/vector_math.h"

namespace dsp::tide::voice {

namespace {

constexpr float kJitter[16] = {0.0f,    0.031f, -0.024f, 0.047f, -0.038f, 0.019f, -0.051f, 0.027f,
                               -0.013f, 0.042f, -0.029f, 0.011f, -0.044f, 0.035f, -0.017f, 0.023f};

// The bandwidth factor of a warp for the level choice.
inline float bandwidth(const OscInput& in) noexcept {
  const float a = in.warp_amt;
  switch (in.warp) {
    case 1:
      return 1 + 7 * a;
    case 2:
    case 3:
      return std::exp2(2.5f * a);
    case 4:
      return 1 / (1 - 0.92f * a);
    case 5:
      return 1 + a;
    case 6:
      return 1 + 4 * a * a * 2 * kPi * std::min(in.src_freq / std::max(in.freq, 1.0f), 8.0f);
    case 8:
      return 0.5f / (0.5f - 0.48f * a);
    default:
      return 1;
  }
}

// The unison copies run four samples at a time in SSE registers (the x86-64 baseline). Every
// lane does the scalar arithmetic in the scalar order, so the stack sounds as if rendered
// sample by sample; only the bend warps' powers come from a vector exp2 and log2.

// The fixed-point phases of four consecutive samples of one copy whose increment ramps from
// `old` by `delta` per sample: sample i sits at P + i old + i (i + 1) / 2 delta (mod 2^32), so
// each group of four moves by its differences, which move by 16 delta.
struct PhaseRamp {
  __m128i v, d, dd;
  PhaseRamp(std::uint32_t p, std::uint32_t old, std::uint32_t delta) noexcept
      : v(_mm_setr_epi32(int(p), int(p + old + delta), int(p + 2 * old + 3 * delta),
                         int(p + 3 * old + 6 * delta))),
        d(_mm_setr_epi32(int(4 * old + 10 * delta), int(4 * old + 14 * delta), int(4 * old + 18 * delta),
                         int(4 * old + 22 * delta))),
        dd(_mm_set1_epi32(int(16 * delta))) {}
  void step() noexcept {
    v = _mm_add_epi32(v, d);
    d = _mm_add_epi32(d, dd);
  }
};

// Linear readings of one block at four (index, fraction) pairs; each pair of neighbours
// comes in one 8-byte load.
struct Reading {
  alignas(16) std::uint32_t at[4];
  __m128 u;
  Reading(__m128i index, __m128 frac) noexcept : u(frac) {
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
  }
  // From fixed-point phases: the top 11 bits index, the low 21 the fraction.
  explicit Reading(__m128i phase) noexcept
      : Reading(_mm_srli_epi32(phase, 21),
                _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(phase, _mm_set1_epi32(0x1FFFFF))),
                           _mm_set1_ps(1.0f / 2097152.0f))) {}
  __m128 from(const float* block) const noexcept {
    const __m128 z = _mm_setzero_ps();
    const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(block + at[0])),
                                    reinterpret_cast<const __m64*>(block + at[1]));
    const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(block + at[2])),
                                    reinterpret_cast<const __m64*>(block + at[3]));
    const __m128 a = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(a, _mm_mul_ps(u, _mm_sub_ps(b, a)));
  }
};

inline vec::V4 lanes(__m128 x) noexcept { return reinterpret_cast<vec::V4>(x); }
inline __m128 sse(vec::V4 x) noexcept { return reinterpret_cast<__m128>(x); }

// The warp arithmetic below is written once for vectors of four floats (SSE) and of eight
// (AVX2, chosen at run time where the processor has it); a lane computes the same either way.
// The eight-float helpers are always inlined into AVX2 code, so the note GCC gives about
// passing such vectors without AVX (-Wpsabi, compatibility with GCC before 4.6) does not
// apply. GCC issues it at the end of the translation unit, so it is off from here on.
#pragma GCC diagnostic ignored "-Wpsabi"
using V8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
template <class V>
struct IntLanes;
template <>
struct IntLanes<vec::V4> {
  using type = vec::I4;
};
template <>
struct IntLanes<V8> {
  using type = I8;
};
template <class V>
using IntOf = typename IntLanes<V>::type;

template <class V>
[[gnu::always_inline]] inline V splat_lanes(float x) noexcept {
  return V{} + x;
}
template <class V>
[[gnu::always_inline]] inline V to_lanes(IntOf<V> i) noexcept {
  return __builtin_convertvector(i, V);
}
// The larger of x and lo per lane (lo where x is NaN), as the max instructions do.
template <class V>
[[gnu::always_inline]] inline V max_lanes(V x, float lo) noexcept {
  const V l = splat_lanes<V>(lo);
  return x > l ? x : l;
}

// Whole part toward minus infinity of lanes within the 32-bit integer range.
template <class V>
[[gnu::always_inline]] inline V floor_lanes(V x) noexcept {
  const V t = to_lanes<V>(__builtin_convertvector(x, IntOf<V>));
  return t > x ? t - 1.0f : t;
}

// log2 x of positive normal lanes: the arithmetic of dsp::fast_log2 (engine/dsp/fast_exp.h).
template <class V>
[[gnu::always_inline]] inline V log2_lanes(V x) noexcept {
  const IntOf<V> shifted = reinterpret_cast<IntOf<V>>(x) - 0x3f3504f3;
  const V e = to_lanes<V>(shifted >> 23);
  const V m = reinterpret_cast<V>((shifted & 0x007fffff) + 0x3f3504f3);
  const V s = (m - 1.0f) / (m + 1.0f);
  const V s2 = s * s;
  V p = splat_lanes<V>(1.0f / 11.0f);
  p = p * s2 + 1.0f / 9.0f;
  p = p * s2 + 1.0f / 7.0f;
  p = p * s2 + 1.0f / 5.0f;
  p = p * s2 + 1.0f / 3.0f;
  p = p * s2 + 1.0f;
  return e + (2.0f * 1.44269504f) * s * p;
}

// 2^x of lanes x <= 0 (below -126 taken as -126): 2^n for the nearest whole n times a
// polynomial for 2^r, |r| <= 1/2, within two float steps.
template <class V>
[[gnu::always_inline]] inline V exp2_lanes(V x) noexcept {
  x = max_lanes(x, -126.0f);
  // Adding and taking away 1.5 × 2^23 rounds to the nearest whole number.
  const V n = (x + 12582912.0f) - 12582912.0f;
  const V r = x - n;
  V p = 1.535336188319500e-4f * r + 1.339887440266574e-3f;
  p = p * r + 9.618437357674640e-3f;
  p = p * r + 5.550332471162809e-2f;
  p = p * r + 2.402264791363012e-1f;
  p = p * r + 6.931472028550421e-1f;
  return (p * r + 1.0f) * reinterpret_cast<V>((__builtin_convertvector(n, IntOf<V>) + 127) << 23);
}

// x^y for lanes x in 0 … 1 and y >= 1 (0^y comes out below 1e-30).
template <class V>
[[gnu::always_inline]] inline V pow_lanes(V x, float y) noexcept {
  return exp2_lanes(y * log2_lanes(max_lanes(x, 1e-30f)));
}

// What the warp paths need, computed once per chunk.
struct WarpSetup {
  std::uint32_t mode = 0;
  float amt = 0;
  float a = 0, b = 0, c = 0;  // per-mode constants
  float sync_depth = 0;
};

inline WarpSetup warp_setup(const OscInput& in) noexcept {
  WarpSetup w;
  w.mode = in.warp;
  w.amt = in.warp_amt;
  const float amt = in.warp_amt;
  switch (in.warp) {
    case 1:
      w.a = 1 + 7 * amt;
      w.sync_depth = std::min(8 * amt, 1.0f);
      break;
    case 2:
    case 3:
      w.a = std::exp2(2.5f * amt);
      break;
    case 4:
      w.a = 1 - 0.92f * amt;
      break;
    case 5:
      w.a = 1 + amt;
      w.b = 1 - 3 * amt;
      w.c = 2 * amt;
      break;
    case 6:
      w.a = 4 * amt * amt;
      break;
    case 8:
      w.a = 0.5f - 0.48f * amt;
      w.b = 1 - w.a;
      break;
    case 9:
      w.a = std::max(std::round(std::exp2(8 - 7 * amt)), 2.0f);
      break;
    default:
      break;
  }
  return w;
}

// Read position q of phases p (0 … 1) for warp mode M; m is the modulator.
template <std::uint32_t M, class V>
[[gnu::always_inline]] inline V warp_lanes(const WarpSetup& w, V p, V m) noexcept {
  if constexpr (M == 1) {
    const V v = w.a * p;
    return v - to_lanes<V>(__builtin_convertvector(v, IntOf<V>));  // v >= 0
  } else if constexpr (M == 2) {
    return pow_lanes(p, w.a);
  } else if constexpr (M == 3) {
    return 1.0f - pow_lanes(1.0f - p, w.a);
  } else if constexpr (M == 4) {
    const V q = p / w.a;
    return q < 1.0f ? q : splat_lanes<V>(1.0f);
  } else if constexpr (M == 5) {
    return p < 0.5f ? p * w.a : p * w.b + w.c;
  } else if constexpr (M == 6) {
    const V q = p + w.a * m;
    return q - floor_lanes(q);
  } else if constexpr (M == 8) {
    return p < w.a ? 0.5f * p / w.a : 0.5f + 0.5f * (p - w.a) / w.b;
  } else if constexpr (M == 9) {
    return to_lanes<V>(__builtin_convertvector(w.a * p, IntOf<V>)) / w.a;  // s p >= 0
  } else {
    return p;
  }
}

// The copies of a stack on a warp path, sample group by sample group with the copies inside:
// each group's work per copy is a long chain, and neighbouring copies' chains overlap. Copy
// k's phases start at starts[k] and ramp from olds[k] by deltas[k]; `tb` is null when no
// second frame is mixed in.
template <std::uint32_t M>
void warp_run(const WarpSetup& w, const float* modulator, const float* ta, const float* tb, float x,
              std::uint32_t copies, const std::uint32_t* starts, const std::uint32_t* olds,
              const std::uint32_t* deltas, const float* gains_l, const float* gains_r, __m128* acc_l,
              __m128* acc_r, std::size_t groups) noexcept {
  __m128i phase[16], step[16], accel[16];
  for (std::uint32_t k = 0; k < copies; ++k) {
    const PhaseRamp ramp(starts[k], olds[k], deltas[k]);
    phase[k] = ramp.v;
    step[k] = ramp.d;
    accel[k] = ramp.dd;
  }
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  for (std::size_t g = 0; g < groups; ++g) {
    vec::V4 m{};
    if constexpr (M == 6)
      if (modulator) m = vec::load(modulator + 4 * g);
    __m128 al = acc_l[g], ar = acc_r[g];
    for (std::uint32_t k = 0; k < copies; ++k) {
      const __m128i v = phase[k];
      phase[k] = _mm_add_epi32(v, step[k]);
      step[k] = _mm_add_epi32(step[k], accel[k]);
      // p = float(phase) / 2^32, the unsigned phase converted in two exact halves.
      const __m128 hi = _mm_cvtepi32_ps(_mm_srli_epi32(v, 16));
      const __m128 lo = _mm_cvtepi32_ps(_mm_and_si128(v, low16));
      const vec::V4 p = lanes(_mm_add_ps(_mm_mul_ps(hi, _mm_set1_ps(65536.0f)), lo)) * (1.0f / 4294967296.0f);
      const vec::V4 q = warp_lanes<M, vec::V4>(w, p, m);
      // Clamped with max first, so that a NaN lane ends at 0.
      const __m128 spos = _mm_min_ps(_mm_max_ps(sse(2048 * q), _mm_setzero_ps()), _mm_set1_ps(2047.999f));
      const __m128i idx = _mm_cvttps_epi32(spos);
      const Reading r(idx, _mm_sub_ps(spos, _mm_cvtepi32_ps(idx)));
      vec::V4 s = lanes(r.from(ta));
      if (tb) {
        const vec::V4 b = lanes(r.from(tb));
        s += x * (b - s);
      }
      if constexpr (M == 1) {
        vec::V4 win = 24 * (1 - p);
        const vec::V4 w2 = 24 * p;
        win = w2 < win ? w2 : win;
        win = win < 1.0f ? win : vec::splat<vec::V4>(1.0f);
        s *= 1 - w.sync_depth * (1 - win);
      }
      al = _mm_add_ps(al, _mm_mul_ps(sse(s), _mm_set1_ps(gains_l[k])));
      ar = _mm_add_ps(ar, _mm_mul_ps(sse(s), _mm_set1_ps(gains_r[k])));
    }
    acc_l[g] = al;
    acc_r[g] = ar;
  }
}

// warp_run for eight samples at a time in AVX2 registers, on processors that have them: the
// same lane arithmetic, with the table pairs gathered. `groups` of four samples are rounded up
// to pairs; the accumulators and the modulator hold that many.
// Linear readings of one block at eight (index, fraction) pairs.
[[gnu::target("avx2"), gnu::always_inline]] inline V8 gather_read(const float* block, __m256i idx, V8 u) noexcept {
  const V8 a = reinterpret_cast<V8>(_mm256_i32gather_ps(block, idx, 4));
  const V8 b = reinterpret_cast<V8>(_mm256_i32gather_ps(block + 1, idx, 4));
  return a + u * (b - a);
}

template <std::uint32_t M>
[[gnu::target("avx2")]] void warp_run_wide(const WarpSetup& w, const float* modulator, const float* ta,
                                           const float* tb, float x, std::uint32_t copies,
                                           const std::uint32_t* starts, const std::uint32_t* olds,
                                           const std::uint32_t* deltas, const float* gains_l,
                                           const float* gains_r, __m128* acc_l, __m128* acc_r,
                                           std::size_t groups) noexcept {
  __m256i phase[16], step[16], accel[16];
  for (std::uint32_t k = 0; k < copies; ++k) {
    // Sample i at P + i old + i (i + 1) / 2 delta; eight samples on, the differences move by
    // 64 delta.
    const std::uint32_t p = starts[k], o = olds[k], d = deltas[k];
    alignas(32) std::uint32_t v[8], dv[8];
    for (std::uint32_t i = 0; i < 8; ++i) {
      v[i] = p + i * o + (i * (i + 1) / 2) * d;
      dv[i] = 8 * o + (8 * i + 36) * d;
    }
    phase[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
    step[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(dv));
    accel[k] = _mm256_set1_epi32(int(64 * d));
  }
  const __m256i low16 = _mm256_set1_epi32(0xFFFF);
  float* const out_l = reinterpret_cast<float*>(acc_l);
  float* const out_r = reinterpret_cast<float*>(acc_r);
  for (std::size_t g = 0; 2 * g < groups; ++g) {
    V8 m{};
    if constexpr (M == 6)
      if (modulator) __builtin_memcpy(&m, modulator + 8 * g, sizeof m);
    __m256 al = _mm256_loadu_ps(out_l + 8 * g), ar = _mm256_loadu_ps(out_r + 8 * g);
    for (std::uint32_t k = 0; k < copies; ++k) {
      const __m256i v = phase[k];
      phase[k] = _mm256_add_epi32(v, step[k]);
      step[k] = _mm256_add_epi32(step[k], accel[k]);
      const __m256 hi = _mm256_cvtepi32_ps(_mm256_srli_epi32(v, 16));
      const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(v, low16));
      const V8 p =
          reinterpret_cast<V8>(_mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(65536.0f)), lo)) * (1.0f / 4294967296.0f);
      const V8 q = warp_lanes<M, V8>(w, p, m);
      const __m256 spos = _mm256_min_ps(_mm256_max_ps(reinterpret_cast<__m256>(2048 * q), _mm256_setzero_ps()),
                                        _mm256_set1_ps(2047.999f));
      const __m256i idx = _mm256_cvttps_epi32(spos);
      const V8 u = reinterpret_cast<V8>(_mm256_sub_ps(spos, _mm256_cvtepi32_ps(idx)));
      V8 s = gather_read(ta, idx, u);
      if (tb) {
        const V8 b = gather_read(tb, idx, u);
        s += x * (b - s);
      }
      if constexpr (M == 1) {
        V8 win = 24 * (1 - p);
        const V8 w2 = 24 * p;
        win = w2 < win ? w2 : win;
        win = win < 1.0f ? win : splat_lanes<V8>(1.0f);
        s *= 1 - w.sync_depth * (1 - win);
      }
      al = _mm256_add_ps(al, _mm256_mul_ps(reinterpret_cast<__m256>(s), _mm256_set1_ps(gains_l[k])));
      ar = _mm256_add_ps(ar, _mm256_mul_ps(reinterpret_cast<__m256>(s), _mm256_set1_ps(gains_r[k])));
    }
    _mm256_storeu_ps(out_l + 8 * g, al);
    _mm256_storeu_ps(out_r + 8 * g, ar);
  }
}

const bool kWideWarps = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));

void warp_stack(const WarpSetup& w, const OscInput& in, const float* ta, const float* tb, float x,
                std::uint32_t copies, const std::uint32_t* starts, const std::uint32_t* olds,
                const std::uint32_t* deltas, const float* gains_l, const float* gains_r, __m128* acc_l,
                __m128* acc_r, std::size_t groups) noexcept {
  const float* m = in.modulator;
  const std::uint32_t* const a = starts;
  const std::uint32_t* const o = olds;
  const std::uint32_t* const d = deltas;
  if (kWideWarps) {
    switch (w.mode) {
      case 1:
        return warp_run_wide<1>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 2:
        return warp_run_wide<2>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 3:
        return warp_run_wide<3>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 4:
        return warp_run_wide<4>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 5:
        return warp_run_wide<5>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 6:
        return warp_run_wide<6>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 8:
        return warp_run_wide<8>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      case 9:
        return warp_run_wide<9>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
      default:
        return warp_run_wide<0>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    }
  }
  switch (w.mode) {
    case 1:
      return warp_run<1>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 2:
      return warp_run<2>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 3:
      return warp_run<3>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 4:
      return warp_run<4>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 5:
      return warp_run<5>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 6:
      return warp_run<6>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 8:
      return warp_run<8>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    case 9:
      return warp_run<9>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
    default:
      return warp_run<0>(w, m, ta, tb, x, copies, a, o, d, gains_l, gains_r, acc_l, acc_r, groups);
  }
}

}  // namespace

std::uint32_t fixed_inc(double freq, double sample_rate) noexcept {
  const double inc = std::clamp(freq / sample_rate, 0.0, 0.49);
  return std::uint32_t(inc * 4294967296.0);
}

std::size_t band_level(double inc) noexcept {
  const double v = std::ceil(2 * std::log2(2046 * std::max(inc, 1e-9)));
  return std::size_t(std::clamp(v, 0.0, 20.0));
}

std::size_t LevelMemo::operator()(double x) noexcept {
  if (x != inc) {
    inc = x;
    level = band_level(x);
  }
  return level;
}

float HzMemo::operator()(float n) noexcept {
  if (n != note) {
    note = n;
    hz = 440.0f * std::exp2((n - 69.0f) / 12.0f);
  }
  return hz;
}

void PanMemo::operator()(float lv, float pn, float& l, float& r) noexcept {
  if (lv != level || pn != pan) {
    level = lv;
    pan = pn;
    pan_gains(lv, pn, left, right);
  }
  l = left;
  r = right;
}

void pan_gains(float level, float pan, float& left, float& right) noexcept {
  const float th = (std::clamp(pan, -1.0f, 1.0f) + 1) * kPi / 4;
  left = level * std::cos(th) * std::numbers::sqrt2_v<float>;
  right = level * std::sin(th) * std::numbers::sqrt2_v<float>;
}

void render_plain(const tables::Table& table, std::size_t frame, std::uint32_t& phase, std::uint32_t inc,
                  std::size_t level, float* out, std::size_t n) noexcept {
  const float* blk = table.block(level, std::min<std::size_t>(frame, table.frames - 1));
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = read(blk, phase);
    phase += inc;
  }
}

void render_stack(OscState& st, const OscInput& in, float* left, float* right, std::size_t n) noexcept {
  const tables::Table& table = *in.table;
  const std::uint32_t N = std::clamp<std::uint32_t>(in.unison, 1, 16);
  const float sr = in.sample_rate;
  // Level from the highest copy's increment and the warp's bandwidth.
  const float B = std::min(bandwidth(in), 16.0f);
  double top_inc = std::min(double(in.freq) * (1 + 0.06 * in.detune) / sr, 0.49);
  top_inc = std::min(top_inc * B, 16.0);
  const std::size_t level = st.stack_level(top_inc);
  // Frames and crossfade.
  const std::uint32_t F = table.frames;
  const float fp = std::clamp(in.pos, 0.0f, 1.0f) * float(F - 1);
  const std::uint32_t A = std::min<std::uint32_t>(std::uint32_t(fp), F - 1);
  const std::uint32_t Bf = std::min<std::uint32_t>(A + 1, F - 1);
  const float x = A == Bf ? 0.0f : fp - float(A);
  float y = x;
  if (!st.fresh) {
    const std::uint32_t Ap = std::min<std::uint32_t>(std::uint32_t(std::max(st.frame_pos, 0.0f)), F - 1);
    y = A == Bf ? 0.0f : (Ap == A ? st.frame_pos - float(A) : x);
  }
  st.frame_pos = fp;
  const float* ta = table.block(level, A);
  const float* tb = table.block(level, Bf);
  const bool xfade = std::max(x, y) > 0;
  // Unison layout: positions and gains depend only on the count, blend and width.
  if (st.layout_count != N || st.layout_blend != in.blend || st.layout_width != in.width) {
    st.layout_count = N;
    st.layout_blend = in.blend;
    st.layout_width = in.width;
    const float gs = N > 1 ? in.blend / std::sqrt(float(N)) : 1.0f;
    const float c = N % 2 ? 1.0f : 2.0f;
    const float gc = N > 1 ? std::sqrt(std::max((1 - (float(N) - c) * gs * gs) / c, 0.0f)) : 1.0f;
    const float w1 = std::min(in.width, 1.0f), w2 = std::clamp(in.width - 1, 0.0f, 1.0f);
    for (std::uint32_t k = 0; k < N; ++k) {
      float t = 0;
      float gl = 1, gr = 1;
      if (N > 1) {
        t = 2 * float(k) / float(N - 1) - 1;
        t += std::abs(t) * (1 - std::abs(t)) * kJitter[k % 16] * 8 / float(N);
        t = std::clamp(t, -1.0f, 1.0f);
        const bool centre = N % 2 ? k == N / 2 : (k == N / 2 - 1 || k == N / 2);
        const float g = centre ? gc : gs;
        const float st_abs = std::sqrt(std::abs(t));
        const float mag = st_abs * w1 + (1 - st_abs) * w2;
        float sign = t >= 0 ? 1.0f : -1.0f;
        const int D = std::abs(int(2 * k + 1) - int(N)) + 1;
        if (D & 2) sign = -sign;
        pan_gains(g, std::clamp(sign * mag, -1.0f, 1.0f), gl, gr);
      }
      st.layout_t[k] = t;
      st.layout_gl[k] = gl;
      st.layout_gr[k] = gr;
    }
  }
  // The copies add into these, four samples at a time (lanes past n are never read).
  const std::size_t groups = (n + 3) / 4;
  __m128 acc_l[kMaxChunk / 4], acc_r[kMaxChunk / 4];
  // (Zeroed to an even count: the wide warp path works in pairs of groups.)
  for (std::size_t g = 0; g < groups + (groups & 1); ++g) acc_l[g] = acc_r[g] = _mm_setzero_ps();
  // The plain path's crossfade fraction, ramped sample by sample as it is read.
  alignas(16) float fade[kMaxChunk];
  if (xfade) {
    float cf = y;
    const float dc = (x - y) / float(n);
    for (std::size_t i = 0; i < 4 * groups; ++i) fade[i] = cf += dc;
  }
  const bool plain = in.warp == 0 || in.warp == 7;
  const WarpSetup warp = warp_setup(in);
  // Increments first, two copies at a time in double lanes: fixed_inc and ramp_step on each
  // lane (both results are below 2^31, so the 32-bit conversions hold them).
  alignas(16) std::uint32_t olds[16], deltas[16], starts[16];
  {
    alignas(16) float ratios[16];
    for (std::uint32_t k = 0; k < N; ++k) {
      const float xk = st.layout_t[k] * in.detune * std::numbers::ln2_v<float> / 12;
      ratios[k] = 1 + xk + xk * xk / 2;
    }
    if (N & 1) ratios[N] = 1;
    const __m128d freq = _mm_set1_pd(double(in.freq)), rate = _mm_set1_pd(double(sr));
    const __m128d steps = _mm_set1_pd(double(n));
    for (std::uint32_t k = 0; k < N; k += 2) {
      const __m128d r = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ratios + k))));
      const __m128d cycles =
          _mm_min_pd(_mm_max_pd(_mm_div_pd(_mm_mul_pd(freq, r), rate), _mm_setzero_pd()), _mm_set1_pd(0.49));
      const __m128i inc = _mm_cvttpd_epi32(_mm_mul_pd(cycles, _mm_set1_pd(4294967296.0)));
      const __m128i old = st.fresh ? inc : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(st.incs + k));
      const __m128i delta =
          _mm_cvttpd_epi32(_mm_div_pd(_mm_sub_pd(_mm_cvtepi32_pd(inc), _mm_cvtepi32_pd(old)), steps));
      alignas(16) std::uint32_t lane_inc[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(lane_inc), inc);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(olds + k), old);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(deltas + k), delta);
      st.incs[k] = lane_inc[0];
      if (k + 1 < N) st.incs[k + 1] = lane_inc[1];
    }
  }
  for (std::uint32_t k = 0; k < N; ++k) {
    starts[k] = st.phases[k];
    st.phases[k] += std::uint32_t(n) * olds[k] + deltas[k] * std::uint32_t(n * (n + 1) / 2);
  }
  if (!plain)
    warp_stack(warp, in, ta, x > 0 ? tb : nullptr, x, N, starts, olds, deltas, st.layout_gl, st.layout_gr, acc_l,
               acc_r, groups);
  for (std::uint32_t k = 0; plain && k < N; ++k) {
    PhaseRamp ramp(starts[k], olds[k], deltas[k]);
    const __m128 gl = _mm_set1_ps(st.layout_gl[k]), gr = _mm_set1_ps(st.layout_gr[k]);
    if (xfade) {
      for (std::size_t g = 0; g < groups; ++g, ramp.step()) {
        const Reading r(ramp.v);
        const __m128 a = r.from(ta), b = r.from(tb);
        const __m128 s = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_load_ps(fade + 4 * g)));
        acc_l[g] = _mm_add_ps(acc_l[g], _mm_mul_ps(s, gl));
        acc_r[g] = _mm_add_ps(acc_r[g], _mm_mul_ps(s, gr));
      }
    } else {
      for (std::size_t g = 0; g < groups; ++g, ramp.step()) {
        const __m128 s = Reading(ramp.v).from(ta);
        acc_l[g] = _mm_add_ps(acc_l[g], _mm_mul_ps(s, gl));
        acc_r[g] = _mm_add_ps(acc_r[g], _mm_mul_ps(s, gr));
      }
    }
  }
  for (std::size_t g = 0; g < groups; ++g) {
    _mm_storeu_ps(left + 4 * g, acc_l[g]);
    _mm_storeu_ps(right + 4 * g, acc_r[g]);
  }
  if (in.warp == 7 && in.warp_amt > 0 && in.modulator) {
    for (std::size_t i = 0; i < n; ++i) {
      const float g = (1 - in.warp_amt) + in.warp_amt * in.modulator[i];
      left[i] *= g;
      right[i] *= g;
    }
  }
}

}  // namespace dsp::tide::voice
