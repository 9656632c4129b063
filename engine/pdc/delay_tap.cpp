#include "engine/pdc/delay_tap.h"

#include <algorithm>

#include "engine/pdc/ring.h"

namespace pdc {

template <bool Add>
void DelayTap::run(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right,
                   std::size_t n, float gain) noexcept {
  const std::size_t cap = ring.capacity();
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
  std::size_t i = 0;
  for (; i < n && fade > 0; ++i) {
    const std::size_t idx = (start + i) & mask;
    const std::size_t old_idx = (old_start + i) & mask;
    const float w = static_cast<float>(fade) / static_cast<float>(k_glide);
    --fade;
    const float a_l = (1.0f - w) * ring.left[idx] + w * ring.left[old_idx];
    const float a_r = (1.0f - w) * ring.right[idx] + w * ring.right[old_idx];
    if constexpr (Add) {
      left[i] += gain * a_l;
      right[i] += gain * a_r;
    } else {
      left[i] = a_l;
      right[i] = a_r;
    }
  }
  // The steady part, in at most two contiguous runs of the ring.
  while (i < n) {
    const std::size_t idx = (start + i) & mask;
    const std::size_t run = std::min(n - i, cap - idx);
    const float* src_l = ring.left.data() + idx;
    const float* src_r = ring.right.data() + idx;
    float* dst_l = left + i;
    float* dst_r = right + i;
    if constexpr (Add) {
      for (std::size_t k = 0; k < run; ++k) {
        dst_l[k] += gain * src_l[k];
        dst_r[k] += gain * src_r[k];
      }
    } else {
      std::copy_n(src_l, run, dst_l);
      std::copy_n(src_r, run, dst_r);
    }
    i += run;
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
