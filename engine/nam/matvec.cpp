#include "engine/nam/matvec.h"

#include <cstring>
#include <type_traits>

namespace tonecast::nam {

namespace {

using MatV4 = float __attribute__((vector_size(16)));
using MatV8 = float __attribute__((vector_size(32)));

// A whole output frame of R rows lives in vector registers across the columns; eight-wide
// where R allows (one register with AVX, two without), else four-wide.
template <std::size_t R>
[[gnu::always_inline]] inline void matmul_fixed(float* __restrict out, const float* __restrict m,
                                                std::size_t cols, const float* __restrict b, std::size_t ldb,
                                                std::size_t n) noexcept {
  constexpr std::size_t lanes = R % 8 == 0 ? 8 : 4;
  using V = std::conditional_t<lanes == 8, MatV8, MatV4>;
  constexpr std::size_t count = R / lanes;
  for (std::size_t t = 0; t < n; ++t) {
    V acc[count];
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&acc[i], out + t * R + i * lanes, sizeof(V));
    const float* v = b + t * ldb;
    for (std::size_t j = 0; j < cols; ++j) {
      const V x = V{} + v[j];
      const float* col = m + j * R;
      for (std::size_t i = 0; i < count; ++i) {
        V c;
        std::memcpy(&c, col + i * lanes, sizeof(V));
        acc[i] += c * x;
      }
    }
    for (std::size_t i = 0; i < count; ++i) std::memcpy(out + t * R + i * lanes, &acc[i], sizeof(V));
  }
}

[[gnu::always_inline]] inline void matmul_any(float* __restrict out, const float* __restrict m,
                                              std::size_t rows, std::size_t cols, const float* __restrict b,
                                              std::size_t ldb, std::size_t n) noexcept {
  for (std::size_t t = 0; t < n; ++t) {
    float* o = out + t * rows;
    const float* v = b + t * ldb;
    for (std::size_t j = 0; j < cols; ++j) {
      const float x = v[j];
      const float* col = m + j * rows;
      for (std::size_t r = 0; r < rows; ++r) o[r] += col[r] * x;
    }
  }
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void matvec_add(float* __restrict out,
                                                                  const float* __restrict m, std::size_t rows,
                                                                  std::size_t cols,
                                                                  const float* __restrict v) noexcept {
  matmul_any(out, m, rows, cols, v, cols, 1);
}

__attribute__((target_clones("avx2", "default"))) void matmul_add(float* __restrict out,
                                                                  const float* __restrict m, std::size_t rows,
                                                                  std::size_t cols, const float* __restrict b,
                                                                  std::size_t ldb, std::size_t n) noexcept {
  switch (rows) {
    case 4:
      return matmul_fixed<4>(out, m, cols, b, ldb, n);
    case 8:
      return matmul_fixed<8>(out, m, cols, b, ldb, n);
    case 12:
      return matmul_fixed<12>(out, m, cols, b, ldb, n);
    case 16:
      return matmul_fixed<16>(out, m, cols, b, ldb, n);
    case 20:
      return matmul_fixed<20>(out, m, cols, b, ldb, n);
    case 24:
      return matmul_fixed<24>(out, m, cols, b, ldb, n);
    case 32:
      return matmul_fixed<32>(out, m, cols, b, ldb, n);
    case 40:
      return matmul_fixed<40>(out, m, cols, b, ldb, n);
    case 48:
      return matmul_fixed<48>(out, m, cols, b, ldb, n);
    case 64:
      return matmul_fixed<64>(out, m, cols, b, ldb, n);
    default:
      return matmul_any(out, m, rows, cols, b, ldb, n);
  }
}

}  // namespace tonecast::nam
