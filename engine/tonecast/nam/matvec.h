#pragma once
// The matrix-vector product of the recurrent networks: a column-major matrix times a vector,
// added into the output, one column at a time. Every output keeps the same order of additions
// whatever vector width runs it, so the wider code for processors that have it gives the same
// bits as the baseline code.

#include <cstddef>

namespace tonecast::nam {

// out[r] += Σ_j m[j·rows + r] · v[j], columns j in order. Realtime safe.
void matvec_add(float* out, const float* m, std::size_t rows, std::size_t cols, const float* v) noexcept;

}  // namespace tonecast::nam
