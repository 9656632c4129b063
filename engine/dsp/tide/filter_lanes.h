#pragma once
// The arithmetic of Tide's filters on the lanes of vector registers, shared by the filter's
// two-channel runs (filters.cpp) and its side-by-side runs, whose kernels compile one source
// per instruction set. Only those sources include it (none is batched with other sources).

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "engine/dsp/frame.h"
#include "engine/dsp/tide/filters.h"

namespace dsp::tide::filter {

// (Vectors of sixteen floats pass only between functions built for AVX-512, so GCC's note
// about their passing without it, -Wpsabi, does not apply.)
#pragma GCC diagnostic ignored "-Wpsabi"

// The filters below run two or more channels at once in the lanes of one vector register F
// (four floats, or sixteen where the processor has AVX-512): both channels of one filter
// (coefficients C = float, shared) or of several filters (C = F, lanes 2j and 2j + 1 filter
// j's). Each lane does the scalar arithmetic in the scalar order.
template <class F>
struct SvfLanes {
  F low, band;
};
template <class C, class F>
[[gnu::always_inline]] inline SvfLanes<F> svf_lanes(F in, C g, C k, F& s0, F& s1) noexcept {
  const C a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
  const F h = in - s1;
  const F bp = a1 * s0 + a2 * h;
  const F lp = s1 + a2 * s0 + a3 * h;
  s0 = 2 * bp - s0;
  s1 = 2 * lp - s1;
  return {lp, bp};
}

template <class F>
[[gnu::always_inline]] inline F sat_lanes(F t) noexcept {
  t = t < -3.0f ? F{} - 3.0f : t;
  t = 3.0f < t ? F{} + 3.0f : t;
  return t * (27 + t * t) / (27 + 9 * t * t);
}

template <class C>
[[gnu::always_inline]] inline C constant(float v) noexcept {
  if constexpr (std::is_same_v<C, float>)
    return v;
  else
    return C{} + v;
}

// The filtered (wet) signal of input u; `fg` are the formant stages' coefficients.
template <std::uint32_t T, class C, class F>
[[gnu::always_inline]] inline F wet_lanes(F u, C g, C k, const C* fg, F (&s)[3][2], F (&z)[4]) noexcept {
  const C root2 = constant<C>(1.4142135f);
  if constexpr (T == Lp12) {
    return svf_lanes(u, g, k, s[0][0], s[0][1]).low;
  } else if constexpr (T == Lp24) {
    return svf_lanes(svf_lanes(u, g, k, s[0][0], s[0][1]).low, g, root2, s[1][0], s[1][1]).low;
  } else if constexpr (T == Hp12) {
    const SvfLanes<F> a = svf_lanes(u, g, k, s[0][0], s[0][1]);
    return u - k * a.band - a.low;
  } else if constexpr (T == Hp24) {
    const SvfLanes<F> a = svf_lanes(u, g, k, s[0][0], s[0][1]);
    const F h = u - k * a.band - a.low;
    const SvfLanes<F> b = svf_lanes(h, g, root2, s[1][0], s[1][1]);
    return h - 1.4142135f * b.band - b.low;
  } else if constexpr (T == Bp) {
    return k * svf_lanes(u, g, k, s[0][0], s[0][1]).band;
  } else if constexpr (T == Notch) {
    return u - k * svf_lanes(u, g, k, s[0][0], s[0][1]).band;
  } else if constexpr (T == Peak) {
    const SvfLanes<F> a = svf_lanes(u, g, k, s[0][0], s[0][1]);
    return 2 * a.low - u + k * a.band;
  } else if constexpr (T == Ladder) {
    const C G = g / (1 + g);
    const C G2 = G * G, G3 = G2 * G;
    const F S = (G3 * z[0] + G2 * z[1] + G * z[2] + z[3]) / (1 + g);
    F v = ((1 + k / 2) * u - k * S) / (1 + k * G * G * G * G);
    v = sat_lanes(v);
    F in = v;
    for (F& zs : z) {
      const F st = (in - zs) * G;
      const F y = zs + st;
      zs = y + st;
      in = y;
    }
    return in;
  } else {
    return 2 * k *
           (svf_lanes(u, fg[0], k, s[0][0], s[0][1]).band +
            0.6f * svf_lanes(u, fg[1], k, s[1][0], s[1][1]).band +
            0.35f * svf_lanes(u, fg[2], k, s[2][0], s[2][1]).band);
  }
}

// The side-by-side runs of process_together: R registers of F, register r holding filters
// P r … P r + P - 1 (P = half the lanes), filter j's left and right in lanes 2j and 2j + 1;
// io holds each filter's left and right buffers in turn.
using V8 = float __attribute__((vector_size(32)));
using V16 = float __attribute__((vector_size(64)));

// The square roots of x's lanes into `root`. (By reference: a caller may be compiled for the
// base instruction set until it is inlined, and a vector wider than 16 bytes may not pass by
// value between code for different instruction sets.)
[[gnu::always_inline]] inline void sqrt_lanes(const Frame& x, Frame& root) noexcept {
  root = reinterpret_cast<Frame>(_mm_sqrt_ps(reinterpret_cast<__m128>(x)));
}
[[gnu::target("avx2")]] inline void sqrt_lanes(const V8& x, V8& root) noexcept {
  root = reinterpret_cast<V8>(_mm256_sqrt_ps(reinterpret_cast<__m256>(x)));
}
[[gnu::target("avx512f")]] inline void sqrt_lanes(const V16& x, V16& root) noexcept {
  // (The masked form: the plain one starts from an undefined vector, which GCC 12 reports.)
  root = reinterpret_cast<V16>(_mm512_maskz_sqrt_ps(0xFFFF, reinterpret_cast<__m512>(x)));
}

// Eight rows of eight floats transposed (its own inverse): eight samples of eight channels
// become the eight channels' lanes of each sample, and back.
[[gnu::always_inline]] inline void transpose8(V8 (&v)[8]) noexcept {
  V8 t[8], u[8];
  for (int j = 0; j < 8; j += 2) {
    t[j] = __builtin_shufflevector(v[j], v[j + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[j + 1] = __builtin_shufflevector(v[j], v[j + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  for (int j = 0; j < 8; j += 4)
    for (int h = 0; h < 2; ++h) {
      u[j + 2 * h] = __builtin_shufflevector(t[j + h], t[j + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
      u[j + 2 * h + 1] = __builtin_shufflevector(t[j + h], t[j + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
    }
  for (int j = 0; j < 4; ++j) {
    v[j] = __builtin_shufflevector(u[j], u[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
    v[j + 4] = __builtin_shufflevector(u[j], u[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
  }
}

struct GroupRun {
  template <class F, std::size_t R>
  using Lanes = std::array<F, R>;
  static constexpr std::size_t lanes_of(std::size_t bytes) { return bytes / sizeof(float); }

  // A per-filter value in both of its lanes.
  template <class F, std::size_t R, class Get>
  [[gnu::always_inline]] static Lanes<F, R> gather(Filter* const* f, Get get) noexcept {
    constexpr std::size_t P = lanes_of(sizeof(F)) / 2;
    Lanes<F, R> v;
    for (std::size_t r = 0; r < R; ++r)
      for (std::size_t j = 0; j < P; ++j) v[r][2 * j] = v[r][2 * j + 1] = get(*f[P * r + j]);
    return v;
  }

  // One sample through one register's filters, their ramped coefficients advanced first.
  // `Held`: no filter's settings move in this call, so the coefficients and everything worked
  // out from them alone stay the same from sample to sample (the compiler keeps them out of
  // the loop).
  template <std::uint32_t T, bool Held, class F>
  [[gnu::always_inline]] static F group_step(F x, F& g, F& k, F& d, F& w, F dg, F dk, F dd, F dw,
                                             bool any_drive, F driven, const F* fg, F (&s)[3][2],
                                             F (&z)[4]) noexcept {
    if constexpr (!Held) {
      g += dg;
      k += dk;
      d += dd;
      w += dw;
    }
    F u = x;
    if (any_drive) {
      const F a = 1 + 7 * d;
      F root;
      sqrt_lanes(a, root);
      u = driven > 0.0f ? sat_lanes(a * x) / root : x;
    }
    return x + w * (wet_lanes<T, F, F>(u, g, k, fg, s, z) - x);
  }

  template <std::uint32_t T, bool Held, std::size_t R, class F>
  [[gnu::always_inline]] static void run(Filter* const* f, float* const* io, std::size_t n) noexcept {
    constexpr std::size_t W = lanes_of(sizeof(F)), P = W / 2;
    const float inv = 1.0f / float(n);
    const auto g0 = gather<F, R>(f, [](const Filter& x) { return x.g0_; });
    const auto k0 = gather<F, R>(f, [](const Filter& x) { return x.k0_; });
    const auto d0 = gather<F, R>(f, [](const Filter& x) { return x.d0_; });
    const auto w0 = gather<F, R>(f, [](const Filter& x) { return x.w0_; });
    const auto dg = gather<F, R>(f, [inv](const Filter& x) { return (x.g1_ - x.g0_) * inv; });
    const auto dk = gather<F, R>(f, [inv](const Filter& x) { return (x.k1_ - x.k0_) * inv; });
    const auto dd = gather<F, R>(f, [inv](const Filter& x) { return (x.d1_ - x.d0_) * inv; });
    const auto dw = gather<F, R>(f, [inv](const Filter& x) { return (x.w1_ - x.w0_) * inv; });
    const auto driven =
        gather<F, R>(f, [](const Filter& x) { return std::max(x.d0_, x.d1_) > 0 ? 1.0f : 0.0f; });
    // Only the state this type runs on goes into lanes and back: its state-variable stages, or
    // the ladder's four poles.
    constexpr int stages = T == Ladder ? 0 : T == Lp24 || T == Hp24 ? 2 : T == Formant ? 3 : 1;
    constexpr int poles = T == Ladder ? 4 : 0;
    std::array<F, 3> fg[R]{};
    if constexpr (T == Formant) {
      for (std::size_t j = 0; j < 3; ++j) {
        const auto v = gather<F, R>(f, [j](const Filter& x) { return x.formant_g_[j]; });
        for (std::size_t r = 0; r < R; ++r) fg[r][j] = v[r];
      }
    }
    F g[R], k[R], d[R], w[R], s[R][3][2]{}, z[R][4]{};
    bool any_drive = false;
    for (std::size_t r = 0; r < R; ++r) {
      g[r] = g0[r], k[r] = k0[r], d[r] = d0[r], w[r] = w0[r];
      for (std::size_t l = 0; l < W; ++l) any_drive = any_drive || driven[r][l] > 0;
      for (std::size_t j = 0; j < P; ++j) {
        const Filter& A = *f[P * r + j];
        for (std::size_t c = 0; c < 2; ++c) {
          for (int a = 0; a < stages; ++a)
            for (int b = 0; b < 2; ++b) s[r][a][b][2 * j + c] = A.ch_[c].s[a][b];
          for (int a = 0; a < poles; ++a) z[r][a][2 * j + c] = A.ch_[c].z[a];
        }
      }
    }
    std::size_t i = 0;
    if constexpr (W == 8) {
      // Eight samples at a time: each channel's eight loaded and stored whole, turned into
      // lanes and back by transposes instead of 64 single-float moves each way.
      for (; i + 8 <= n; i += 8) {
        V8 x[R][8];
        for (std::size_t r = 0; r < R; ++r) {
          for (std::size_t l = 0; l < 8; ++l) __builtin_memcpy(&x[r][l], io[W * r + l] + i, sizeof(V8));
          transpose8(x[r]);
        }
        for (std::size_t t = 0; t < 8; ++t)
          for (std::size_t r = 0; r < R; ++r)
            x[r][t] = group_step<T, Held>(x[r][t], g[r], k[r], d[r], w[r], dg[r], dk[r], dd[r], dw[r],
                                          any_drive, driven[r], fg[r].data(), s[r], z[r]);
        for (std::size_t r = 0; r < R; ++r) {
          transpose8(x[r]);
          for (std::size_t l = 0; l < 8; ++l) __builtin_memcpy(io[W * r + l] + i, &x[r][l], sizeof(V8));
        }
      }
    }
    for (; i < n; ++i) {
      for (std::size_t r = 0; r < R; ++r) {
        float* const* c = io + W * r;
        F x;
        for (std::size_t l = 0; l < W; ++l) x[l] = c[l][i];
        const F out = group_step<T, Held>(x, g[r], k[r], d[r], w[r], dg[r], dk[r], dd[r], dw[r], any_drive,
                                          driven[r], fg[r].data(), s[r], z[r]);
        for (std::size_t l = 0; l < W; ++l) c[l][i] = out[l];
      }
    }
    for (std::size_t r = 0; r < R; ++r)
      for (std::size_t j = 0; j < P; ++j) {
        Filter& A = *f[P * r + j];
        for (std::size_t c = 0; c < 2; ++c) {
          for (int a = 0; a < stages; ++a)
            for (int b = 0; b < 2; ++b) A.ch_[c].s[a][b] = s[r][a][b][2 * j + c];
          for (int a = 0; a < poles; ++a) A.ch_[c].z[a] = z[r][a][2 * j + c];
        }
      }
  }

  // Calls K::run<T, Held, R> for `type`: each kernel is a function of its own (one function
  // holding every type's loops compiles several times slower).
  template <class K, bool Held, std::size_t R>
  static void run_type(std::uint32_t type, Filter* const* f, float* const* io, std::size_t n) noexcept {
    switch (type) {
      case Lp12:
        return K::template run<Lp12, Held, R>(f, io, n);
      case Lp24:
        return K::template run<Lp24, Held, R>(f, io, n);
      case Hp12:
        return K::template run<Hp12, Held, R>(f, io, n);
      case Hp24:
        return K::template run<Hp24, Held, R>(f, io, n);
      case Bp:
        return K::template run<Bp, Held, R>(f, io, n);
      case Notch:
        return K::template run<Notch, Held, R>(f, io, n);
      case Peak:
        return K::template run<Peak, Held, R>(f, io, n);
      case Ladder:
        return K::template run<Ladder, Held, R>(f, io, n);
      default:
        return K::template run<Formant, Held, R>(f, io, n);
    }
  }

  // The kernels, one source per instruction set (filters_sse.cpp, filters_avx2.cpp,
  // filters_avx512.cpp). `regs` is R, the registers side by side.
  // 2R filters in R = 1 or 2 registers of four floats (SSE, every x86-64 machine), without the
  // held form: these serve processors without AVX2, and pairs of filters.
  static void run_sse(std::size_t regs, std::uint32_t type, Filter* const* f, float* const* io,
                      std::size_t n) noexcept;
  // 4R filters in R = 1 or 2 registers of eight floats (AVX2): half the instructions of the
  // SSE runs, and fewer registers spilled, for the same lanes' arithmetic.
  static void run_avx2(std::size_t regs, std::uint32_t type, bool held, Filter* const* f, float* const* io,
                       std::size_t n) noexcept;
  // 16 filters in two registers of sixteen floats, products and sums kept apart (no fused
  // multiply-adds) so that each lane rounds as the narrower runs do.
  static void run_avx512(std::uint32_t type, bool held, Filter* const* f, float* const* io,
                         std::size_t n) noexcept;
};

}  // namespace dsp::tide::filter
