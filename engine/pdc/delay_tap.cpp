/*
 * Reads a delayed stretch of a ring into the output, or adds it with gain, and crossfades when the
 * wanted delay changes. Positions count back from the ring's end, so the current block must be
 * written first. A change that arrives during a fade waits for a call that finds the fade
 * finished.
 */
#include "engine/pdc/delay_tap.h"

#include <algorithm>

#include "engine/pdc/ring.h"

namespace pdc {

template <bool Add>
void DelayTap::run(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right,
                   std::size_t n, float gain) noexcept {
  const std::size_t cap = ring.capacity();
  // The oldest frame read lies n + delay behind pos, so a longer delay would wrap onto newer
  // frames: 4096 frames and n = 512 allow 3584.
  const std::uint64_t limit = n > cap ? 0 : cap - n;
  const std::uint64_t want = std::min(want_delay, limit);
  if (primed && !reset) {
    if (fade == 0 && want != delay) {
      prev = delay;
      delay = want;
      fade = k_glide;
    }
  } else {
    delay = want;
    fade = 0;
    primed = true;
  }
  if (n == 0) return;
  if (cap == 0) {
    if (!Add) {
      std::fill(left, left + n, 0.0f);
      std::fill(right, right + n, 0.0f);
    }
    return;
  }
  const std::size_t mask = cap - 1;
  const std::uint64_t start = ring.pos - n - delay;
  const std::uint64_t old_start = ring.pos - n - std::min(prev, limit);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t idx = (start + i) & mask;
    float a_l = ring.left[idx];
    float a_r = ring.right[idx];
    if (fade > 0) {
      const std::size_t old_idx = (old_start + i) & mask;
      // The weight falls from 256/256, all old delay, to 1/256, so neither end of the fade steps.
      const float w = static_cast<float>(fade) / static_cast<float>(k_glide);
      --fade;
      a_l = (1.0f - w) * a_l + w * ring.left[old_idx];
      a_r = (1.0f - w) * a_r + w * ring.right[old_idx];
    }
    if constexpr (Add) {
      left[i] += gain * a_l;
      right[i] += gain * a_r;
    } else {
      left[i] = a_l;
      right[i] = a_r;
    }
  }
}

void DelayTap::read(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right,
                    std::size_t n) noexcept {
  run<false>(ring, want_delay, reset, left, right, n, 1.0f);
}

void DelayTap::add(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right,
                   std::size_t n, float gain) noexcept {
  run<true>(ring, want_delay, reset, left, right, n, gain);
}

}  // namespace pdc
