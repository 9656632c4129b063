#include "engine/nam/matvec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>

namespace nam {

namespace {

using MatV4 = float __attribute__((vector_size(16)));
using MatV8 = float __attribute__((vector_size(32)));

bool cpu_has_avx2() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

const bool k_has_avx2 = cpu_has_avx2();
std::atomic<bool> g_wide{k_has_avx2};

// F frames of R rows against the same columns: F·R/lanes independent sums, each column's
// values loaded once for all of them.
// The sums start from `init` (frame f at f · init_step), the output itself or a bias.
template <std::size_t R, std::size_t F>
[[gnu::always_inline]] inline void matmul_frames(float* out, const float* init, std::size_t init_step,
                                                 const float* __restrict m, std::size_t cols,
                                                 const float* __restrict b, std::size_t ldb) noexcept {
  constexpr std::size_t lanes = R % 8 == 0 ? 8 : 4;
  using V = std::conditional_t<lanes == 8, MatV8, MatV4>;
  constexpr std::size_t count = R / lanes;
  V acc[F][count];
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t i = 0; i < count; ++i)
      std::memcpy(&acc[f][i], init + f * init_step + i * lanes, sizeof(V));
  for (std::size_t j = 0; j < cols; ++j) {
    const float* col = m + j * R;
    V c[count];
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&c[i], col + i * lanes, sizeof(V));
    for (std::size_t f = 0; f < F; ++f) {
      const V x = V{} + b[f * ldb + j];
      for (std::size_t i = 0; i < count; ++i) acc[f][i] += c[i] * x;
    }
  }
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t i = 0; i < count; ++i) std::memcpy(out + f * R + i * lanes, &acc[f][i], sizeof(V));
}

// `Sums` is how many vector sums one pass keeps going: enough to hide the adds' latency
// within the registers the instruction set has.
template <std::size_t R, std::size_t Sums>
[[gnu::always_inline]] inline void matmul_fixed(float* out, const float* bias, const float* __restrict m,
                                                std::size_t cols, const float* __restrict b, std::size_t ldb,
                                                std::size_t n) noexcept {
  constexpr std::size_t count = R / (R % 8 == 0 ? 8 : 4);
  constexpr std::size_t frames = std::max<std::size_t>(1, Sums / count);
  std::size_t t = 0;
  const auto frames_from = [&](std::size_t t, auto count_tag) {
    constexpr std::size_t f = decltype(count_tag)::value;
    if (bias != nullptr)
      matmul_frames<R, f>(out + t * R, bias, 0, m, cols, b + t * ldb, ldb);
    else
      matmul_frames<R, f>(out + t * R, out + t * R, R, m, cols, b + t * ldb, ldb);
  };
  for (; t + frames <= n; t += frames) frames_from(t, std::integral_constant<std::size_t, frames>{});
  for (; t < n; ++t) frames_from(t, std::integral_constant<std::size_t, 1>{});
}

[[gnu::always_inline]] inline void matmul_any(float* __restrict out, const float* __restrict bias,
                                              const float* __restrict m, std::size_t rows, std::size_t cols,
                                              const float* __restrict b, std::size_t ldb,
                                              std::size_t n) noexcept {
  for (std::size_t t = 0; t < n; ++t) {
    float* o = out + t * rows;
    if (bias != nullptr)
      for (std::size_t r = 0; r < rows; ++r) o[r] = bias[r];
    const float* v = b + t * ldb;
    for (std::size_t j = 0; j < cols; ++j) {
      const float x = v[j];
      const float* col = m + j * rows;
      for (std::size_t r = 0; r < rows; ++r) o[r] += col[r] * x;
    }
  }
}

template <std::size_t Sums>
[[gnu::always_inline]] inline void matmul_body(float* out, const float* bias, const float* __restrict m,
                                               std::size_t rows, std::size_t cols, const float* __restrict b,
                                               std::size_t ldb, std::size_t n) noexcept {
  switch (rows) {
    case 4:
      return matmul_fixed<4, Sums>(out, bias, m, cols, b, ldb, n);
    case 8:
      return matmul_fixed<8, Sums>(out, bias, m, cols, b, ldb, n);
    case 12:
      return matmul_fixed<12, Sums>(out, bias, m, cols, b, ldb, n);
    case 16:
      return matmul_fixed<16, Sums>(out, bias, m, cols, b, ldb, n);
    case 20:
      return matmul_fixed<20, Sums>(out, bias, m, cols, b, ldb, n);
    case 24:
      return matmul_fixed<24, Sums>(out, bias, m, cols, b, ldb, n);
    case 32:
      return matmul_fixed<32, Sums>(out, bias, m, cols, b, ldb, n);
    case 40:
      return matmul_fixed<40, Sums>(out, bias, m, cols, b, ldb, n);
    case 48:
      return matmul_fixed<48, Sums>(out, bias, m, cols, b, ldb, n);
    case 64:
      return matmul_fixed<64, Sums>(out, bias, m, cols, b, ldb, n);
    default:
      return matmul_any(out, bias, m, rows, cols, b, ldb, n);
  }
}

// Sixteen registers either way; an eight-wide sum takes two of them without AVX.
[[gnu::target("avx2")]] void matmul_wide(float* out, const float* bias, const float* __restrict m,
                                         std::size_t rows, std::size_t cols, const float* __restrict b,
                                         std::size_t ldb, std::size_t n) noexcept {
  matmul_body<8>(out, bias, m, rows, cols, b, ldb, n);
}

void matmul_base(float* out, const float* bias, const float* __restrict m, std::size_t rows, std::size_t cols,
                 const float* __restrict b, std::size_t ldb, std::size_t n) noexcept {
  matmul_body<4>(out, bias, m, rows, cols, b, ldb, n);
}

[[gnu::target("avx2")]] void matvec_wide(float* __restrict out, const float* __restrict m, std::size_t rows,
                                         std::size_t cols, const float* __restrict v) noexcept {
  matmul_any(out, nullptr, m, rows, cols, v, cols, 1);
}

void matvec_base(float* __restrict out, const float* __restrict m, std::size_t rows, std::size_t cols,
                 const float* __restrict v) noexcept {
  matmul_any(out, nullptr, m, rows, cols, v, cols, 1);
}

}  // namespace

bool wide_kernels() noexcept { return g_wide.load(std::memory_order_relaxed); }

void use_wide_kernels(bool on) noexcept { g_wide.store(on && k_has_avx2, std::memory_order_relaxed); }

void matvec_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* v) noexcept {
  if (wide_kernels())
    matvec_wide(out, m, rows, cols, v);
  else
    matvec_base(out, m, rows, cols, v);
}

void matmul_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* b,
                std::size_t ldb, std::size_t n) noexcept {
  if (wide_kernels())
    matmul_wide(out, nullptr, m, rows, cols, b, ldb, n);
  else
    matmul_base(out, nullptr, m, rows, cols, b, ldb, n);
}

void matmul_bias(float* out, const float* bias, const float* m, std::size_t rows, std::size_t cols,
                 const float* b, std::size_t ldb, std::size_t n) noexcept {
  if (wide_kernels())
    matmul_wide(out, bias, m, rows, cols, b, ldb, n);
  else
    matmul_base(out, bias, m, rows, cols, b, ldb, n);
}

}  // namespace nam
