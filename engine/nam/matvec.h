#pragma once
// The dense products of the networks, matrices column by column. Each output element adds its
// terms in column order from the value already in the output, whatever the vector width or
// the block, so the wider code for processors that have it gives the same bits as the
// baseline code, and a block of frames gives the same bits as frames one at a time.

#include <cstddef>

namespace tonecast::nam {

// out[r] += Σ_j m[j·rows + r] · v[j]. Realtime safe.
void matvec_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* v) noexcept;

// For each of `n` frames t: out[t·rows + r] += Σ_j m[j·rows + r] · b[t·ldb + j], j < cols.
// Row counts common in captures (multiples of four up to 64) keep a whole output frame in
// registers. Realtime safe.
void matmul_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* b,
                std::size_t ldb, std::size_t n) noexcept;

}  // namespace tonecast::nam
