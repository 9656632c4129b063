#include "engine/dsp/tide/oscillators.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/vector_math.h"
#include "engine/util/cpu_features.h"

namespace dsp::tide::voice {

namespace {

constexpr float UNISON_JITTER[16] = {0.0f,    0.031f, -0.024f, 0.047f, -0.038f, 0.019f, -0.051f, 0.027f,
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

// The unison copies run a vector of samples at a time. Every lane does the scalar arithmetic
// in the scalar order, so the stack sounds as if rendered sample by sample; only the bend
// warps' powers come from a vector exp2 and log2.

inline vec::V4 lanes(__m128 x) noexcept { return reinterpret_cast<vec::V4>(x); }

// The stack arithmetic below is written once for vectors of four floats (SSE), eight (AVX2)
// and sixteen (AVX-512), the wider ones chosen at run time where the processor has them; a
// lane computes the same at any width. The wider helpers are always inlined into code for
// their instruction set, so the note GCC gives about passing such vectors without AVX
// (-Wpsabi, compatibility with GCC before 4.6) does not apply. GCC issues it at the end of
// the translation unit, so it is off from here on.
#pragma GCC diagnostic ignored "-Wpsabi"
using V8 = float __attribute__((vector_size(32)));
using I8 = std::int32_t __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));
using I16 = std::int32_t __attribute__((vector_size(64)));
template <class V>
struct IntLanes;
template <>
struct IntLanes<vec::V4> {
  using type = vec::I4;
  using unsigned_type = std::uint32_t __attribute__((vector_size(16)));
};
template <>
struct IntLanes<V8> {
  using type = I8;
  using unsigned_type = std::uint32_t __attribute__((vector_size(32)));
};
template <>
struct IntLanes<V16> {
  using type = I16;
  using unsigned_type = std::uint32_t __attribute__((vector_size(64)));
};
template <class V>
using IntOf = typename IntLanes<V>::type;
template <class V>
using UintOf = typename IntLanes<V>::unsigned_type;

template <class V>
[[gnu::always_inline]] inline V splat_lanes(float x) noexcept {
  return V{} + x;
}
template <class V>
[[gnu::always_inline]] inline V to_lanes(IntOf<V> i) noexcept {
  return __builtin_convertvector(i, V);
}
// a > b ? a : b and a < b ? a : b per lane (b where either is NaN), in one max or min
// instruction each. (The wider forms take and give their vectors by reference: their callers
// are compiled for the base instruction set until they are inlined, and a vector wider than 16
// bytes may not pass by value between code for different instruction sets.)
inline void max_into(const vec::V4& a, const vec::V4& b, vec::V4& r) noexcept {
  r = lanes(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
inline void min_into(const vec::V4& a, const vec::V4& b, vec::V4& r) noexcept {
  r = lanes(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
}
[[gnu::target("avx")]] inline void max_into(const V8& a, const V8& b, V8& r) noexcept {
  r = reinterpret_cast<V8>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}
[[gnu::target("avx")]] inline void min_into(const V8& a, const V8& b, V8& r) noexcept {
  r = reinterpret_cast<V8>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}
// (The masked forms with a zero source: the plain ones start from an undefined vector, which
// GCC 12 reports as uninitialised.)
[[gnu::target("avx512f")]] inline void max_into(const V16& a, const V16& b, V16& r) noexcept {
  r = reinterpret_cast<V16>(
      _mm512_maskz_max_ps(0xFFFF, reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b)));
}
[[gnu::target("avx512f")]] inline void min_into(const V16& a, const V16& b, V16& r) noexcept {
  r = reinterpret_cast<V16>(
      _mm512_maskz_min_ps(0xFFFF, reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b)));
}
template <class V>
[[gnu::always_inline]] inline V max_of(V a, V b) noexcept {
  V r;
  max_into(a, b, r);
  return r;
}
template <class V>
[[gnu::always_inline]] inline V min_of(V a, V b) noexcept {
  V r;
  min_into(a, b, r);
  return r;
}
// The larger of x and lo per lane (lo where x is NaN).
template <class V>
[[gnu::always_inline]] inline V max_lanes(V x, float lo) noexcept {
  return max_of(x, splat_lanes<V>(lo));
}

// Whole part toward minus infinity of lanes within the 32-bit integer range.
template <class V>
[[gnu::always_inline]] inline V floor_lanes(V x) noexcept {
  const V t = to_lanes<V>(__builtin_convertvector(x, IntOf<V>));
  return t > x ? t - 1.0f : t;
}

// The bend warps' x^y, as 2^(y log2 x). The result only picks a read position in a table of
// 2048 samples, so both halves are short near-minimax polynomials, evaluated in pairs so that
// the chain of dependent steps stays short: their error stays within 5e-7 of x^y relative
// (y <= 5.7), below the rounding of y log2 x in floats and far below a step of the table.
// No fused multiply-adds, so every vector width computes the same bits.

// log2 x of positive normal lanes, within 6e-8: the exponent bits plus 2 atanh(s) / ln 2 with
// s = (m - 1) / (m + 1) for the mantissa m in [sqrt(1/2), sqrt(2)).
template <class V>
[[gnu::always_inline]] inline V log2_lanes(V x) noexcept {
  const IntOf<V> shifted = reinterpret_cast<IntOf<V>>(x) - 0x3f3504f3;
  const V e = to_lanes<V>(shifted >> 23);
  const V m = reinterpret_cast<V>((shifted & 0x007fffff) + 0x3f3504f3);
  const V s = (m - 1.0f) / (m + 1.0f);
  const V u = s * s;  // <= 0.02944
  const V p = (2.88539042f + 0.961588947f * u) + (u * u) * 0.595759607f;
  return e + s * p;
}

// 2^x of lanes x <= 0 (below -126 taken as -126): 2^n for the nearest whole n times a
// polynomial for 2^r, |r| <= 1/2, within 1.2e-7 relative.
template <class V>
[[gnu::always_inline]] inline V exp2_lanes(V x) noexcept {
  x = max_lanes(x, -126.0f);
  // Adding and taking away 1.5 × 2^23 rounds to the nearest whole number.
  const V n = (x + 12582912.0f) - 12582912.0f;
  const V r = x - n;
  const V r2 = r * r;
  const V lo = 1.00000008f + 0.693147188f * r;
  const V mid = 0.240221075f + 0.0555035711f * r;
  const V hi = 0.00967603192f + 0.00133908634f * r;
  const V p = lo + r2 * (mid + r2 * hi);
  return p * reinterpret_cast<V>((__builtin_convertvector(n, IntOf<V>) + 127) << 23);
}

// x^y for lanes x in 0 … 1 and y >= 1 (0^y comes out below 1e-30).
template <class V>
[[gnu::always_inline]] inline V pow_lanes(V x, float y) noexcept {
  return exp2_lanes(y * log2_lanes(max_lanes(x, 1e-30f)));
}

inline WarpConstants warp_setup(const OscInput& in) noexcept {
  WarpConstants w;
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

// The chunk's warp constants, kept in `kept` while the mode and amount stand (the fm warp's
// bandwidth also follows the two frequencies, so it is worked out every chunk).
inline const WarpConstants& warp_constants(WarpConstants& kept, const OscInput& in) noexcept {
  if (kept.mode != in.warp || kept.amt != in.warp_amt) {
    kept = warp_setup(in);
    kept.bandwidth = bandwidth(in);
  } else if (in.warp == 6) {
    kept.bandwidth = bandwidth(in);
  }
  return kept;
}

// Read position q of phases p (0 … 1) for warp mode M; m is the modulator.
template <std::uint32_t M, class V>
[[gnu::always_inline]] inline V warp_lanes(const WarpConstants& w, V p, V m) noexcept {
  if constexpr (M == 1) {
    const V v = w.a * p;
    return v - to_lanes<V>(__builtin_convertvector(v, IntOf<V>));  // v >= 0
  } else if constexpr (M == 2) {
    return pow_lanes(p, w.a);
  } else if constexpr (M == 3) {
    return 1.0f - pow_lanes(1.0f - p, w.a);
  } else if constexpr (M == 4) {
    const V q = p / w.a;
    return min_of(q, splat_lanes<V>(1.0f));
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

// What one stack run reads and where it adds: copy k's phases start at starts[k] and ramp
// from olds[k] by deltas[k] per sample; its samples, times gains_l[k] and gains_r[k], are
// summed, and the sums added into `out` at its gain ramps.
// `frames` is the sample count rounded up to the run's lane count; the outputs, the
// crossfade ramp and the modulator hold that many.
struct StackJob {
  const float* ta = nullptr;
  const float* tb = nullptr;         // null when no second frame is mixed in
  float x = 0;                       // warp paths: the target crossfade fraction
  const float* fade = nullptr;       // plain path: the crossfade fraction per sample
  const float* modulator = nullptr;  // fm
  std::uint32_t copies = 0;
  const std::uint32_t* starts = nullptr;
  const std::uint32_t* olds = nullptr;
  const std::uint32_t* deltas = nullptr;
  bool held = false;  // every delta is 0
  const float* gains_l = nullptr;
  const float* gains_r = nullptr;
  StackOut out;
  std::size_t frames = 0;
};

// The unsigned phases of W consecutive samples of one copy whose increment ramps from `old`
// by `delta` per sample: sample i sits at P + i old + i (i + 1) / 2 delta (mod 2^32), so each
// group of W moves by its differences W old + (W i + W (W + 1) / 2) delta, which move by
// W^2 delta.
template <class V>
struct LaneRamp {
  UintOf<V> v, d;
  std::uint32_t dd;
  [[gnu::always_inline]] LaneRamp(std::uint32_t p, std::uint32_t old, std::uint32_t delta) noexcept {
    constexpr std::uint32_t W = sizeof(V) / sizeof(float);
    UintOf<V> i;
    for (std::uint32_t k = 0; k < W; ++k) i[k] = k;
    v = p + i * old + (i * (i + 1) / 2) * delta;
    d = W * old + (W * i + W * (W + 1) / 2) * delta;
    dd = W * W * delta;
  }
  [[gnu::always_inline]] UintOf<V> next() noexcept {
    const UintOf<V> now = v;
    v += d;
    d += dd;
    return now;
  }
};

// Calls f(at, phases) for each group of W samples of copy k. While no copy's increment ramps
// (the usual case: the frequency holds), the phases only step by W increments a group. (The
// warp paths keep the general ramp: compiled there, the second form made them longer.)
template <class V, class F>
[[gnu::always_inline]] inline void copy_phases(const StackJob& j, std::uint32_t k, F&& f) noexcept {
  constexpr std::uint32_t W = sizeof(V) / sizeof(float);
  if (j.held) {
    UintOf<V> i;
    for (std::uint32_t l = 0; l < W; ++l) i[l] = l;
    UintOf<V> v = j.starts[k] + i * j.olds[k];
    const std::uint32_t step = W * j.olds[k];
    for (std::size_t at = 0; at < j.frames; at += W, v += step) f(at, v);
  } else {
    LaneRamp<V> ramp(j.starts[k], j.olds[k], j.deltas[k]);
    for (std::size_t at = 0; at < j.frames; at += W) f(at, ramp.next());
  }
}

template <class V>
[[gnu::always_inline]] inline V load_lanes(const float* p) noexcept {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
[[gnu::always_inline]] inline void store_lanes(float* p, V v) noexcept {
  __builtin_memcpy(p, &v, sizeof v);
}

// Sixteen linear readings T[i] + u (T[i + 1] - T[i]) of one block into `s`, the neighbours
// of each in one 8-byte element of a gather (a gather's cost goes by its elements, so a pair
// per element costs half of two gathers of single floats).
[[gnu::target("avx512f")]] inline void read_pairs(const float* block, const std::int32_t* at, const V16& u,
                                                  V16& s) noexcept {
  I16 idx;
  __builtin_memcpy(&idx, at, sizeof idx);
  // (The masked forms with a zero source: the plain ones start from an undefined vector,
  // which GCC 12 reports as uninitialised.)
  const __m256i first = reinterpret_cast<__m256i>(__builtin_shufflevector(idx, idx, 0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i second =
      reinterpret_cast<__m256i>(__builtin_shufflevector(idx, idx, 8, 9, 10, 11, 12, 13, 14, 15));
  const __m512i z = _mm512_setzero_si512();
  const __m512 lo = _mm512_castsi512_ps(_mm512_mask_i32gather_epi64(z, 0xFF, first, block, 4));
  const __m512 hi = _mm512_castsi512_ps(_mm512_mask_i32gather_epi64(z, 0xFF, second, block, 4));
  const __m512i even = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
  const __m512i odd = _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
  const V16 a = reinterpret_cast<V16>(_mm512_permutex2var_ps(lo, even, hi));
  const V16 b = reinterpret_cast<V16>(_mm512_permutex2var_ps(lo, odd, hi));
  s = a + u * (b - a);
}

// The stack runs, written once for vectors of W = 4, 8 or 16 floats, in two passes over
// the chunk: the first turns every copy's phases into read positions (index and fraction),
// the second reads the table at them and adds the copies up. A copy's chain from phase to
// read position is long (the bend warps' powers above all) and the readings wait on it; run
// apart, each pass is a stream of independent groups that the processor overlaps freely.
// Every lane does the scalar arithmetic in the scalar order (the copies add in copy order),
// so any width gives the same bits, as if rendered sample by sample.

// The read positions of one chunk, copy k's samples from k × kMaxChunk on; `scale` holds
// the sync warp's window factors.
struct ReadPositions {
  alignas(64) std::int32_t index[16 * kMaxChunk];
  alignas(64) float frac[16 * kMaxChunk];
  alignas(64) float scale[16 * kMaxChunk];
};

template <class V>
[[gnu::always_inline]] inline IntOf<V> load_index(const std::int32_t* p) noexcept {
  IntOf<V> v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
template <class V>
[[gnu::always_inline]] inline void store_index(std::int32_t* p, IntOf<V> v) noexcept {
  __builtin_memcpy(p, &v, sizeof v);
}

// Linear readings of one block at W stored indices and their fractions, into `s`. Four and
// eight lanes load each pair of neighbours in one 8-byte load from the stored index (on the
// processors we measured, eight such loads beat two AVX2 gathers by far); sixteen gather.
// (The wider readers take and give their vectors by reference: their callers are compiled for
// the base instruction set until they are inlined, and a vector wider than 16 bytes may not
// pass by value between code for different instruction sets.)
inline void read_pairs_at(const float* block, const std::int32_t* at, const vec::V4& u, vec::V4& s) noexcept {
  const __m128 z = _mm_setzero_ps();
  const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(block + at[0])),
                                  reinterpret_cast<const __m64*>(block + at[1]));
  const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(block + at[2])),
                                  reinterpret_cast<const __m64*>(block + at[3]));
  const vec::V4 a = lanes(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)));
  const vec::V4 b = lanes(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1)));
  s = a + u * (b - a);
}
[[gnu::target("avx2")]] inline void read_pairs_at(const float* block, const std::int32_t* at, const V8& u,
                                                  V8& s) noexcept {
  const __m128 z = _mm_setzero_ps();
  auto pair = [&](int k, int l) {
    return _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(block + at[k])),
                        reinterpret_cast<const __m64*>(block + at[l]));
  };
  // lo: a0 b0 a1 b1 | a4 b4 a5 b5, hi: a2 b2 a3 b3 | a6 b6 a7 b7.
  const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(0, 1)), pair(4, 5), 1);
  const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(2, 3)), pair(6, 7), 1);
  const V8 a = reinterpret_cast<V8>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  const V8 b = reinterpret_cast<V8>(_mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  s = a + u * (b - a);
}
[[gnu::target("avx512f")]] inline void read_pairs_at(const float* block, const std::int32_t* at, const V16& u,
                                                     V16& s) noexcept {
  read_pairs(block, at, u, s);
}

// Second pass: frame A read at every position; with `Second`, frame B read there too and
// mixed in by the crossfade fraction (per sample from `fade` when `Ramped`, else the target
// fraction x); with `Scaled`, the sample times its window factor.
template <class V, bool Second, bool Ramped, bool Scaled>
[[gnu::always_inline]] inline V copy_sample(const StackJob& j, const ReadPositions& at_pos, std::size_t o,
                                            V c) noexcept {
  const V u = load_lanes<V>(at_pos.frac + o);
  V s;
  read_pairs_at(j.ta, at_pos.index + o, u, s);
  if constexpr (Second) {
    V t;
    read_pairs_at(j.tb, at_pos.index + o, u, t);
    s = s + (t - s) * c;
  }
  if constexpr (Scaled) s *= load_lanes<V>(at_pos.scale + o);
  return s;
}

// The copies' sums l and r of the W samples from `at` added into the outputs at their gains.
template <class V>
[[gnu::always_inline]] inline void add_out(const StackJob& j, std::size_t at, V l, V r) noexcept {
  constexpr std::size_t W = sizeof(V) / sizeof(float);
  V n;
  for (std::size_t i = 0; i < W; ++i) n[i] = float(i + 1);
  n += float(at);  // at + 1 … at + W, exact
  const StackOut& o = j.out;
  store_lanes(o.left + at, load_lanes<V>(o.left + at) + l * (o.gain_l + n * o.step_l));
  store_lanes(o.right + at, load_lanes<V>(o.right + at) + r * (o.gain_r + n * o.step_r));
}

// Two vectors of samples at a time where the chunk has them, so that each copy's gains are
// splat once for both; a lane still adds the copies in copy order.
template <class V, bool Second, bool Ramped, bool Scaled>
[[gnu::always_inline]] inline void add_copies(const StackJob& job, const ReadPositions& at_pos) noexcept {
  constexpr std::size_t W = sizeof(V) / sizeof(float);
  // (A local copy: the outputs' stores could otherwise alias the job and reload it.)
  const StackJob j = job;
  std::size_t at = 0;
  for (; at + 2 * W <= j.frames; at += 2 * W) {
    V al0{}, ar0{}, al1{}, ar1{};
    V c0 = splat_lanes<V>(j.x), c1 = c0;
    if constexpr (Ramped) c0 = load_lanes<V>(j.fade + at), c1 = load_lanes<V>(j.fade + at + W);
    for (std::uint32_t k = 0; k < j.copies; ++k) {
      const std::size_t o = k * kMaxChunk + at;
      const V s0 = copy_sample<V, Second, Ramped, Scaled>(j, at_pos, o, c0);
      const V s1 = copy_sample<V, Second, Ramped, Scaled>(j, at_pos, o + W, c1);
      const V gl = splat_lanes<V>(j.gains_l[k]), gr = splat_lanes<V>(j.gains_r[k]);
      al0 += s0 * gl;
      ar0 += s0 * gr;
      al1 += s1 * gl;
      ar1 += s1 * gr;
    }
    add_out(j, at, al0, ar0);
    add_out(j, at + W, al1, ar1);
  }
  if (at < j.frames) {
    V al{}, ar{};
    V c = splat_lanes<V>(j.x);
    if constexpr (Ramped) c = load_lanes<V>(j.fade + at);
    for (std::uint32_t k = 0; k < j.copies; ++k) {
      const V s = copy_sample<V, Second, Ramped, Scaled>(j, at_pos, k * kMaxChunk + at, c);
      al += s * j.gains_l[k];
      ar += s * j.gains_r[k];
    }
    add_out(j, at, al, ar);
  }
}

// Plain path: index and fraction straight from the phase bits; with `Fade`, frames A and B
// mixed by the per-sample crossfade fraction.
template <class V, bool Fade>
[[gnu::always_inline]] inline void plain_lanes_run(const StackJob& j) noexcept {
  ReadPositions pos;
  for (std::uint32_t k = 0; k < j.copies; ++k) {
    copy_phases<V>(j, k, [&](std::size_t at, UintOf<V> v) {
      const std::size_t o = k * kMaxChunk + at;
      store_index<V>(pos.index + o, reinterpret_cast<IntOf<V>>(v >> 21));
      store_lanes(pos.frac + o, to_lanes<V>(reinterpret_cast<IntOf<V>>(v & 0x1FFFFF)) * (1.0f / 2097152.0f));
    });
  }
  add_copies<V, Fade, true, false>(j, pos);
}

// Warp paths: p = phase / 2^32, mapped to q by warp mode M; the crossfade holds the target
// fraction for the whole chunk.

// The unsigned phases rounded to floats: in two exact halves, whose sum is rounded once, or
// where AVX-512 has it, in one unsigned conversion, which rounds the same.
template <class V>
[[gnu::always_inline]] inline V phase_lanes(UintOf<V> v) noexcept {
  if constexpr (sizeof(V) == 64) {
    return __builtin_convertvector(v, V) * (1.0f / 4294967296.0f);
  } else {
    const V hi = to_lanes<V>(reinterpret_cast<IntOf<V>>(v >> 16));
    const V lo = to_lanes<V>(reinterpret_cast<IntOf<V>>(v & 0xFFFF));
    return (hi * 65536.0f + lo) * (1.0f / 4294967296.0f);
  }
}

// The read position of phases p (modulator m) for warp mode M, stored at offset o; sync
// also stores its window factor.
template <std::uint32_t M, class V>
[[gnu::always_inline]] inline void warp_position(const WarpConstants& w, V p, V m, ReadPositions& pos,
                                                 std::size_t o) noexcept {
  const V q = warp_lanes<M, V>(w, p, m);
  // Clamped with the lower bound first, so that a NaN lane ends at 0.
  V spos = 2048 * q;
  spos = max_of(spos, splat_lanes<V>(0.0f));
  spos = min_of(spos, splat_lanes<V>(2047.999f));
  const IntOf<V> idx = __builtin_convertvector(spos, IntOf<V>);
  store_index<V>(pos.index + o, idx);
  store_lanes(pos.frac + o, spos - to_lanes<V>(idx));
  if constexpr (M == 1) {
    V win = 24 * (1 - p);
    const V w2 = 24 * p;
    win = min_of(w2, win);
    win = min_of(win, splat_lanes<V>(1.0f));
    store_lanes(pos.scale + o, 1 - w.sync_depth * (1 - win));
  }
}

// With `Mix`, frame B mixed in at the target fraction.
template <std::uint32_t M, class V, bool Mix>
[[gnu::always_inline]] inline void warp_lanes_run(const WarpConstants& w, const StackJob& j) noexcept {
  constexpr std::size_t W = sizeof(V) / sizeof(float);
  ReadPositions pos;
  for (std::uint32_t k = 0; k < j.copies; ++k) {
    LaneRamp<V> ramp(j.starts[k], j.olds[k], j.deltas[k]);
    for (std::size_t at = 0; at < j.frames; at += W) {
      V m{};
      if constexpr (M == 6)
        if (j.modulator) m = load_lanes<V>(j.modulator + at);
      warp_position<M, V>(w, phase_lanes<V>(ramp.next()), m, pos, k * kMaxChunk + at);
    }
  }
  add_copies<V, Mix, false, M == 1>(j, pos);
}

// One entry per width; the wider ones only run where the processor has the instructions
// (`flatten` brings the readers, compiled for that width, inline). Sixteen-lane code keeps
// products and sums apart (no fused multiply-adds, which AVX-512 would otherwise bring), so
// that it rounds as the narrower paths do.
using PlainRun = void (*)(const StackJob&) noexcept;
using WarpRun = void (*)(const WarpConstants&, const StackJob&) noexcept;

template <bool Fade>
void plain_run4(const StackJob& j) noexcept {
  plain_lanes_run<vec::V4, Fade>(j);
}
template <bool Fade>
[[gnu::target("avx2"), gnu::flatten]] void plain_run8(const StackJob& j) noexcept {
  plain_lanes_run<V8, Fade>(j);
}
template <bool Fade>
[[gnu::target("avx512f"), gnu::flatten]] void plain_run16(const StackJob& j) noexcept {
  plain_lanes_run<V16, Fade>(j);
}
template <std::uint32_t M>
void warp_run4(const WarpConstants& w, const StackJob& j) noexcept {
  if (j.tb)
    warp_lanes_run<M, vec::V4, true>(w, j);
  else
    warp_lanes_run<M, vec::V4, false>(w, j);
}
template <std::uint32_t M>
[[gnu::target("avx2"), gnu::flatten]] void warp_run8(const WarpConstants& w, const StackJob& j) noexcept {
  if (j.tb)
    warp_lanes_run<M, V8, true>(w, j);
  else
    warp_lanes_run<M, V8, false>(w, j);
}
template <std::uint32_t M>
[[gnu::target("avx512f"), gnu::flatten]] void warp_run16(const WarpConstants& w, const StackJob& j) noexcept {
  if (j.tb)
    warp_lanes_run<M, V16, true>(w, j);
  else
    warp_lanes_run<M, V16, false>(w, j);
}

// The increment ramps of the copies, eight lanes at a time (lanes of copies past the stack's
// count computed but not kept): each copy's new increment, fixed_inc of its detuned
// frequency, the one it ramps from (the previous chunk's, or the new one on a fresh start),
// the per-sample step ramp_step between them, and its phase at the chunk's start; the phases
// advance over the chunk. fixed_inc's double arithmetic per lane; ramp_step's quotient of a
// whole number d (|d| < 2^31) by n <= 64 comes from a product with 1/n, within 5e-7 of
// d / n, nudged 2^-10 away from zero: a quotient of d / n that is whole stays whole, any
// other lies at least 1/64 from the next whole number, so the truncation is exact.
using D8 = double __attribute__((vector_size(64)));
using U8 = UintOf<V8>;
[[gnu::always_inline]] inline void copy_ramps(OscState& st, const OscInput& in, std::size_t n,
                                              std::uint32_t copies, std::uint32_t* starts,
                                              std::uint32_t* olds, std::uint32_t* deltas) noexcept {
  const double per_step = 1.0 / double(n);
  const std::uint32_t triangle = std::uint32_t(n * (n + 1) / 2);
  for (std::uint32_t at = 0; at < copies; at += 8) {
    const V8 t = load_lanes<V8>(st.layout_t + at);
    const V8 xk = t * in.detune * std::numbers::ln2_v<float> / 12;
    const V8 ratio = 1 + xk + xk * xk / 2;
    D8 cycles = double(in.freq) * __builtin_convertvector(ratio, D8) / double(in.sample_rate);
    cycles = cycles > 0.0 ? cycles : D8{} + 0.0;  // (NaN to 0, as the max instructions do)
    cycles = cycles < 0.49 ? cycles : D8{} + 0.49;
    const I8 inc = __builtin_convertvector(cycles * 4294967296.0, I8);
    I8 kept;
    __builtin_memcpy(&kept, st.incs + at, sizeof kept);
    const I8 old = st.fresh ? inc : kept;
    const D8 q = (__builtin_convertvector(inc, D8) - __builtin_convertvector(old, D8)) * per_step;
    const I8 delta = __builtin_convertvector(q + (q < 0.0 ? D8{} - 0x1p-10 : D8{} + 0x1p-10), I8);
    I8 index{};
    for (int k = 0; k < 8; ++k) index[k] = int(at) + k;
    const I8 used = index < int(copies);
    const I8 incs = used ? inc : kept;
    __builtin_memcpy(st.incs + at, &incs, sizeof incs);
    U8 phase;
    __builtin_memcpy(&phase, st.phases + at, sizeof phase);
    __builtin_memcpy(starts + at, &phase, sizeof phase);
    __builtin_memcpy(olds + at, &old, sizeof old);
    __builtin_memcpy(deltas + at, &delta, sizeof delta);
    const U8 moved =
        phase + std::uint32_t(n) * reinterpret_cast<U8>(old) + reinterpret_cast<U8>(delta) * triangle;
    phase = reinterpret_cast<U8>(used) != 0 ? moved : phase;
    __builtin_memcpy(st.phases + at, &phase, sizeof phase);
  }
}
using RampRun = void (*)(OscState&, const OscInput&, std::size_t, std::uint32_t, std::uint32_t*,
                         std::uint32_t*, std::uint32_t*) noexcept;
void copy_ramps4(OscState& st, const OscInput& in, std::size_t n, std::uint32_t copies, std::uint32_t* starts,
                 std::uint32_t* olds, std::uint32_t* deltas) noexcept {
  copy_ramps(st, in, n, copies, starts, olds, deltas);
}
[[gnu::target("avx2"), gnu::flatten]] void copy_ramps8(OscState& st, const OscInput& in, std::size_t n,
                                                       std::uint32_t copies, std::uint32_t* starts,
                                                       std::uint32_t* olds, std::uint32_t* deltas) noexcept {
  copy_ramps(st, in, n, copies, starts, olds, deltas);
}
[[gnu::target("avx512f"), gnu::flatten]] void copy_ramps16(OscState& st, const OscInput& in, std::size_t n,
                                                           std::uint32_t copies, std::uint32_t* starts,
                                                           std::uint32_t* olds,
                                                           std::uint32_t* deltas) noexcept {
  copy_ramps(st, in, n, copies, starts, olds, deltas);
}

struct StackRuns {
  std::size_t lanes;
  RampRun ramps;
  PlainRun plain, plain_fade;
  WarpRun warps[10];  // by mode; 0 and 7 (plain path) unused
};
constexpr StackRuns kRuns4{4,
                           copy_ramps4,
                           plain_run4<false>,
                           plain_run4<true>,
                           {warp_run4<0>, warp_run4<1>, warp_run4<2>, warp_run4<3>, warp_run4<4>,
                            warp_run4<5>, warp_run4<6>, warp_run4<0>, warp_run4<8>, warp_run4<9>}};
constexpr StackRuns kRuns8{8,
                           copy_ramps8,
                           plain_run8<false>,
                           plain_run8<true>,
                           {warp_run8<0>, warp_run8<1>, warp_run8<2>, warp_run8<3>, warp_run8<4>,
                            warp_run8<5>, warp_run8<6>, warp_run8<0>, warp_run8<8>, warp_run8<9>}};
constexpr StackRuns kRuns16{16,
                            copy_ramps16,
                            plain_run16<false>,
                            plain_run16<true>,
                            {warp_run16<0>, warp_run16<1>, warp_run16<2>, warp_run16<3>, warp_run16<4>,
                             warp_run16<5>, warp_run16<6>, warp_run16<0>, warp_run16<8>, warp_run16<9>}};

std::size_t widest_stack_lanes() noexcept {
  if (util::has_avx512f()) return 16;
  if (util::has_avx2()) return 8;
  return 4;
}
// Chosen when the library loads, not on the audio thread (0 before then: four lanes run).
const std::size_t kWidestLanes = widest_stack_lanes();
// The tests' limit, constant-initialised so that it holds whenever it is set.
std::atomic<std::size_t> g_stack_limit{16};

std::size_t lanes_now() noexcept {
  return std::max<std::size_t>(std::min(kWidestLanes, g_stack_limit.load(std::memory_order_relaxed)), 4);
}

const StackRuns& stack_runs() noexcept {
  switch (lanes_now()) {
    case 16:
      return kRuns16;
    case 8:
      return kRuns8;
    default:
      return kRuns4;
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

std::size_t stack_lanes() noexcept { return lanes_now(); }

void limit_stack_lanes(std::size_t lanes) noexcept {
  g_stack_limit.store(lanes >= 16 ? 16 : lanes >= 8 ? 8 : 4, std::memory_order_relaxed);
}

void render_plain(const tables::Table& table, std::size_t frame, std::uint32_t& phase, std::uint32_t inc,
                  std::size_t level, float* out, std::size_t n) noexcept {
  render_ramp(table.block(level, std::min<std::size_t>(frame, table.frames - 1)), phase, inc, 0, out, n);
}

void render_ramp(const float* block, std::uint32_t& phase, std::uint32_t old, std::uint32_t delta, float* out,
                 std::size_t n) noexcept {
  LaneRamp<vec::V4> ramp(phase, old, delta);
  for (std::size_t i = 0; i < n; i += 4) {
    const UintOf<vec::V4> v = ramp.next();
    alignas(16) std::int32_t at[4];
    store_index<vec::V4>(at, reinterpret_cast<IntOf<vec::V4>>(v >> 21));
    const vec::V4 u = to_lanes<vec::V4>(reinterpret_cast<IntOf<vec::V4>>(v & 0x1FFFFF)) * (1.0f / 2097152.0f);
    vec::V4 s;
    read_pairs_at(block, at, u, s);
    vec::store(out + i, s);
  }
  phase += std::uint32_t(n) * old + std::uint32_t(n * (n + 1) / 2) * delta;
}

void render_stack(OscState& st, const OscInput& in, const StackOut& out, std::size_t n) noexcept {
  const tables::Table& table = *in.table;
  const std::uint32_t N = std::clamp<std::uint32_t>(in.unison, 1, 16);
  const float sr = in.sample_rate;
  // Level from the highest copy's increment and the warp's bandwidth.
  const WarpConstants& warp = warp_constants(st.warp, in);
  const float B = std::min(warp.bandwidth, 16.0f);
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
        t += std::abs(t) * (1 - std::abs(t)) * UNISON_JITTER[k % 16] * 8 / float(N);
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
  // The copies add into the outputs, a vector of samples at a time; `frames` rounds n up to
  // whole vectors (what lands past n reaches no output).
  const StackRuns& runs = stack_runs();
  const std::size_t frames = (n + runs.lanes - 1) & ~(runs.lanes - 1);
  // The plain path's crossfade fraction, ramped sample by sample as it is read.
  alignas(64) float fade[kMaxChunk];
  if (xfade) {
    float cf = y;
    const float dc = (x - y) / float(n);
#pragma GCC unroll 8
    for (std::size_t i = 0; i < frames; ++i) fade[i] = cf += dc;
  }
  const bool plain = in.warp == 0 || in.warp == 7;
  alignas(64) std::uint32_t olds[16], deltas[16], starts[16];
  const bool held = !st.fresh && in.freq == st.ramp_freq && in.detune == st.ramp_detune &&
                    in.sample_rate == st.ramp_rate && N == st.ramp_count;
  // The same frequency, detune, rate and copies give each copy the increment it has: the run
  // reads the kept phases and increments, and the phases step after it.
  if (!held) {
    runs.ramps(st, in, n, N, starts, olds, deltas);
    st.ramp_freq = in.freq;
    st.ramp_detune = in.detune;
    st.ramp_rate = in.sample_rate;
    st.ramp_count = N;
    st.steps_n = 0;
  }
  static constexpr std::uint32_t kNoDeltas[16] = {};
  StackJob job;
  job.ta = ta;
  job.copies = N;
  job.starts = held ? st.phases : starts;
  job.olds = held ? st.incs : olds;
  job.deltas = held ? kNoDeltas : deltas;
  job.held = held;
  job.gains_l = st.layout_gl;
  job.gains_r = st.layout_gr;
  job.out = out;
  job.frames = frames;
  if (plain) {
    job.tb = tb;
    job.fade = fade;
    (xfade ? runs.plain_fade : runs.plain)(job);
  } else {
    job.tb = x > 0 ? tb : nullptr;
    job.x = x;
    job.modulator = in.modulator;
    runs.warps[warp.mode < 10 ? warp.mode : 0](warp, job);
  }
  if (held) {
    if (st.steps_n != n) {
      for (std::uint32_t k = 0; k < N; ++k) st.steps[k] = std::uint32_t(n) * st.incs[k];
      st.steps_n = n;
    }
    for (std::uint32_t k = 0; k < N; ++k) st.phases[k] += st.steps[k];
  }
}

}  // namespace dsp::tide::voice
