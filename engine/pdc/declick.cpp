/*
 * Smooths the jump when the signature changes between blocks by adding the gap to the last output
 * sample, faded out over k_glide samples.
 */
#include "engine/pdc/declick.h"

#include <algorithm>

#include "engine/pdc/delay_tap.h"

namespace pdc {

void Declick::apply(std::uint64_t sig, float* left, float* right, std::size_t n, bool offline) noexcept {
  if (n == 0) return;
  if (offline) {
    signature = sig;
    remaining = 0;
  } else {
    if (sig != signature && signature != 0) {
      step_left = last_left - left[0];
      step_right = last_right - right[0];
      remaining = k_glide;
    }
    signature = sig;
    if (remaining > 0) {
      const std::size_t m = static_cast<std::size_t>(std::min<std::uint64_t>(n, remaining));
      for (std::size_t k = 0; k < m; ++k) {
        // The weight starts at 1, so the first sample after a change equals the last one put out.
        const float w = static_cast<float>(remaining - k) / static_cast<float>(k_glide);
        left[k] += w * step_left;
        right[k] += w * step_right;
      }
      remaining = remaining > n ? remaining - n : 0;
    }
  }
  // Saved after the glide is added, so a change during a glide continues from the actual output.
  last_left = left[n - 1];
  last_right = right[n - 1];
}

}  // namespace pdc
