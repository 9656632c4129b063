/*
 * Computes the networks' matrix products with one set of inlined bodies compiled twice, for AVX2
 * and for the baseline. The public functions pick a version from a shared flag on each call.
 * Common row counts go to a template that keeps whole output frames in vector sums; the rest take
 * a plain loop over columns. Both add terms in the same column order, because float addition
 * depends on order and the results must match to the bit.
 */
#include "engine/nam/matvec.h"

#include <algorithm>
#include <atomic>
#include <type_traits>

#include "engine/util/cpu_features.h"

namespace tonecast::nam {

namespace {

// Vectors of one, two, four or eight floats that load and store unaligned, straight to and
// from registers.
template <std::size_t Lanes>
struct MatVec;
template <>
struct MatVec<1> {
  typedef float type;
};
template <>
struct MatVec<2> {
  typedef float type __attribute__((vector_size(8), aligned(4)));
};
template <>
struct MatVec<4> {
  typedef float type __attribute__((vector_size(16), aligned(4)));
};
template <>
struct MatVec<8> {
  typedef float type __attribute__((vector_size(32), aligned(4)));
};

// The widest vector that divides a row count the products keep in registers.
constexpr std::size_t matmul_lanes(std::size_t rows) noexcept {
  // 24 rows give three vectors of eight, 20 give five of four, and 6 give three of two.
  return rows % 8 == 0 ? 8 : rows % 4 == 0 ? 4 : rows % 2 == 0 ? 2 : 1;
}

const bool k_has_avx2 = util::has_avx2();
// Starts from the constant above, which must stay first: variables in one source file are
// initialised in the order they are defined.
std::atomic<bool> g_wide{k_has_avx2};

// F frames of R rows against the same columns: F·R/lanes independent sums, each column's
// values loaded once for all of them. The sums start from `init` (frame f at f · init_step:
// the output itself or a bias) and take the operands' columns in order.
template <std::size_t R, std::size_t F>
[[gnu::always_inline]] inline void matmul_frames(float* out, const float* init, std::size_t init_step,
                                                 std::span<const Operand> ops, std::size_t t) noexcept {
  constexpr std::size_t lanes = matmul_lanes(R);
  using V = typename MatVec<lanes>::type;
  constexpr std::size_t count = R / lanes;
  // Each frame has its own row of sums, held locally until the end, so the loops need not touch
  // the output for every column.
  V acc[F][count];
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t i = 0; i < count; ++i)
      acc[f][i] = *reinterpret_cast<const V*>(init + f * init_step + i * lanes);
  for (const Operand& op : ops) {
    // Moves to the first frame of this block; the frames after it follow at steps of ldb.
    const float* __restrict b = op.b + t * op.ldb;
    const float* __restrict col = op.m;
    for (std::size_t j = 0; j < op.cols; ++j, col += R) {
      V c[count];
      for (std::size_t i = 0; i < count; ++i) c[i] = *reinterpret_cast<const V*>(col + i * lanes);
      for (std::size_t f = 0; f < F; ++f) {
        // Adding a scalar to a zero vector spreads it over all lanes, and the same expression
        // works when V is a plain float.
        const V x = V{} + b[f * op.ldb + j];
        for (std::size_t i = 0; i < count; ++i) acc[f][i] += c[i] * x;
      }
    }
  }
  // Stored only after all operands are summed, which lets init point at the output itself.
  for (std::size_t f = 0; f < F; ++f)
    for (std::size_t i = 0; i < count; ++i) *reinterpret_cast<V*>(out + f * R + i * lanes) = acc[f][i];
}

// `Sums` is how many vector sums one pass keeps going: enough to hide the adds' latency
// within the registers the instruction set has.
template <std::size_t R, std::size_t Sums>
[[gnu::always_inline]] inline void matmul_fixed(float* out, const float* bias, std::span<const Operand> ops,
                                                std::size_t n) noexcept {
  constexpr std::size_t count = R / matmul_lanes(R);
  // With Sums = 8, 16 rows take two vectors of eight, so four frames run together; 64 rows take
  // eight vectors, so one does. The lower bound of one covers row counts that need more vectors
  // than Sums, such as 64 with Sums = 4.
  constexpr std::size_t frames = std::max<std::size_t>(1, Sums / count);
  std::size_t t = 0;
  // The frame count arrives as a type, so it can size the arrays at compile time. A bias has step
  // 0 because every frame starts from the same one; accumulating starts each frame from its own
  // output, R floats apart.
  const auto run = [&](auto frame_count) {
    constexpr std::size_t f = decltype(frame_count)::value;
    if (bias != nullptr)
      matmul_frames<R, f>(out + t * R, bias, 0, ops, t);
    else
      matmul_frames<R, f>(out + t * R, out + t * R, R, ops, t);
  };
  // Full blocks first, then the leftover frames singly: with four frames to a block, n = 10 runs
  // as 4, 4, 1, 1.
  for (; t + frames <= n; t += frames) run(std::integral_constant<std::size_t, frames>{});
  for (; t < n; ++t) run(std::integral_constant<std::size_t, 1>{});
}

// o[r] += col[r] · x over a column.
[[gnu::always_inline]] inline void matmul_column(float* __restrict o, const float* __restrict col, float x,
                                                 std::size_t rows) noexcept {
  for (std::size_t r = 0; r < rows; ++r) o[r] += col[r] * x;
}

[[gnu::always_inline]] inline void matmul_any(float* out, const float* bias, std::size_t rows,
                                              std::span<const Operand> ops, std::size_t n) noexcept {
  // Takes any row count, one frame at a time, with the sums kept in the output. The columns come
  // in the same order as in the fixed-size version.
  for (std::size_t t = 0; t < n; ++t) {
    float* o = out + t * rows;
    if (bias != nullptr)
      for (std::size_t r = 0; r < rows; ++r) o[r] = bias[r];
    for (const Operand& op : ops) {
      const float* v = op.b + t * op.ldb;
      for (std::size_t j = 0; j < op.cols; ++j) matmul_column(o, op.m + j * rows, v[j], rows);
    }
  }
}

template <std::size_t Sums>
[[gnu::always_inline]] inline void matmul_body(float* out, const float* bias, std::size_t rows,
                                               std::span<const Operand> ops, std::size_t n) noexcept {
  // The row count must be a compile-time constant to fix the number of vector sums, so each listed
  // size gets its own copy of the kernel.
  switch (rows) {
    case 1:
      return matmul_fixed<1, Sums>(out, bias, ops, n);
    case 4:
      return matmul_fixed<4, Sums>(out, bias, ops, n);
    case 6:
      return matmul_fixed<6, Sums>(out, bias, ops, n);
    case 8:
      return matmul_fixed<8, Sums>(out, bias, ops, n);
    case 12:
      return matmul_fixed<12, Sums>(out, bias, ops, n);
    case 16:
      return matmul_fixed<16, Sums>(out, bias, ops, n);
    case 20:
      return matmul_fixed<20, Sums>(out, bias, ops, n);
    case 24:
      return matmul_fixed<24, Sums>(out, bias, ops, n);
    case 32:
      return matmul_fixed<32, Sums>(out, bias, ops, n);
    case 40:
      return matmul_fixed<40, Sums>(out, bias, ops, n);
    case 48:
      return matmul_fixed<48, Sums>(out, bias, ops, n);
    case 64:
      return matmul_fixed<64, Sums>(out, bias, ops, n);
    default:
      return matmul_any(out, bias, rows, ops, n);
  }
}

// Sixteen registers either way; an eight-wide sum takes two of them without AVX.
[[gnu::target("avx2")]] void matmul_wide(float* out, const float* bias, std::size_t rows,
                                         std::span<const Operand> ops, std::size_t n) noexcept {
  // The body is forced inline so that it is compiled with this function's AVX2 target. That target
  // does not bring in fused multiply-add, whose single rounding would change the bits.
  matmul_body<8>(out, bias, rows, ops, n);
}

void matmul_base(float* out, const float* bias, std::size_t rows, std::span<const Operand> ops,
                 std::size_t n) noexcept {
  matmul_body<4>(out, bias, rows, ops, n);
}

// The gates of a recurrent layer: rows too many to keep in registers.
[[gnu::always_inline]] inline void matvec_body(float* __restrict out, const float* __restrict m,
                                               std::size_t rows, std::size_t cols,
                                               const float* __restrict v) noexcept {
  // Works a column at a time, so the matrix is read straight through memory and each output gets
  // its terms in column order.
  for (std::size_t j = 0; j < cols; ++j) matmul_column(out, m + j * rows, v[j], rows);
}

[[gnu::target("avx2")]] void matvec_wide(float* __restrict out, const float* __restrict m, std::size_t rows,
                                         std::size_t cols, const float* __restrict v) noexcept {
  matvec_body(out, m, rows, cols, v);
}

void matvec_base(float* __restrict out, const float* __restrict m, std::size_t rows, std::size_t cols,
                 const float* __restrict v) noexcept {
  matvec_body(out, m, rows, cols, v);
}

}  // namespace

// Relaxed order is enough, since the flag guards no other data and either version gives a valid
// result.
bool wide_kernels() noexcept { return g_wide.load(std::memory_order_relaxed); }

// A request for the wide code is ignored on a processor without AVX2, where its instructions would
// fault.
void use_wide_kernels(bool on) noexcept { g_wide.store(on && k_has_avx2, std::memory_order_relaxed); }

void matvec_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* v) noexcept {
  if (wide_kernels())
    matvec_wide(out, m, rows, cols, v);
  else
    matvec_base(out, m, rows, cols, v);
}

void matmul_sum(float* out, const float* bias, std::size_t rows, std::span<const Operand> ops,
                std::size_t n) noexcept {
  if (wide_kernels())
    matmul_wide(out, bias, rows, ops, n);
  else
    matmul_base(out, bias, rows, ops, n);
}

void matmul_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* b,
                std::size_t ldb, std::size_t n) noexcept {
  // A single operand with no bias, so the products add to what the output already holds.
  const Operand op{m, cols, b, ldb};
  matmul_sum(out, nullptr, rows, {&op, 1}, n);
}

}  // namespace tonecast::nam
