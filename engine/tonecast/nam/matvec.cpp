/*
 * Accumulates into `out` without clearing it, so the caller sets the starting values; the three
 * buffers must not overlap.
 */
#include "engine/tonecast/nam/matvec.h"

namespace tonecast::nam {

__attribute__((target_clones("avx2", "default"))) void matvec_add(float* __restrict out,
                                                                  const float* __restrict m, std::size_t rows,
                                                                  std::size_t cols,
                                                                  const float* __restrict v) noexcept {
  for (std::size_t j = 0; j < cols; ++j) {
    const float x = v[j];
    // With rows = 3, column 2 starts at m[6].
    const float* col = m + j * rows;
    for (std::size_t r = 0; r < rows; ++r) out[r] += col[r] * x;
  }
}

}  // namespace tonecast::nam
