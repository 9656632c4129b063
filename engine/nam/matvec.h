#pragma once
// The dense products of the networks, matrices column by column. Each output element adds its
// terms in column order from the value already in the output, whatever the vector width or
// the block, so the wider code for processors that have it gives the same bits as the
// baseline code, and a block of frames gives the same bits as frames one at a time.

#include <cstddef>
#include <span>

namespace tonecast::nam {

// out[r] += Σ_j m[j·rows + r] · v[j]. Realtime safe.
void matvec_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* v) noexcept;

// For each of `n` frames t: out[t·rows + r] += Σ_j m[j·rows + r] · b[t·ldb + j], j < cols.
// Row counts common in captures (1, 6 and multiples of four up to 64) keep whole output
// frames in registers, several frames at a time so that their sums run side by side. Realtime safe.
void matmul_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* b,
                std::size_t ldb, std::size_t n) noexcept;

// One term of a sum of products: a matrix of `cols` columns and its frames' inputs, frame t's
// at b + t·ldb.
struct Operand {
  const float* m;
  std::size_t cols;
  const float* b;
  std::size_t ldb;
};

// For each of `n` frames: out = bias (or, without one, out) + the operands' products, each
// sum taking the operands' columns in order. Realtime safe.
void matmul_sum(float* out, const float* bias, std::size_t rows, std::span<const Operand> ops,
                std::size_t n) noexcept;

// Whether the products and the activations run on the processor's wider instructions (AVX2
// where it has them, the baseline's otherwise). Both give the same bits; turning the wider
// ones off is for the test that compares the two. Not for the audio thread.
bool wide_kernels() noexcept;
void use_wide_kernels(bool on) noexcept;

}  // namespace tonecast::nam
