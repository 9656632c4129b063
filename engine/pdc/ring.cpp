/*
 * Stores stereo frames by running number and finds them again by masking that number with the
 * power-of-two capacity. Growth moves frames to new indices but keeps their numbers, so readers'
 * positions stay valid.
 */
#include "engine/pdc/ring.h"

#include <algorithm>
#include <bit>

namespace pdc {

std::size_t Ring::capacity_for(std::uint64_t delay) noexcept {
  const std::uint64_t want = cap_delay(delay) + k_block_headroom;
  // Delay 5000 plus 1024 gives 6024, rounded up to 8192; delay 0 gives the minimum, 4096.
  return static_cast<std::size_t>(std::max<std::uint64_t>(4096, std::bit_ceil(want)));
}

Ring Ring::sized_for(std::uint64_t delay) {
  Ring ring;
  const std::size_t cap = capacity_for(delay);
  ring.left.assign(cap, 0.0f);
  ring.right.assign(cap, 0.0f);
  return ring;
}

void Ring::grow_for(std::uint64_t delay) {
  if (serves(delay)) return;
  Ring bigger = sized_for(delay);
  grow_into(bigger);
}

void Ring::grow_into(Ring& bigger) noexcept {
  const std::size_t old_cap = capacity();
  const std::size_t new_cap = bigger.capacity();
  if (new_cap <= old_cap) return;
  for (std::size_t k = 1; k <= old_cap; ++k) {
    // Frame 5000 moves from index 904 of 4096 to index 5000 of 8192. If pos is below old_cap the
    // number wraps, which both masks still map correctly.
    const std::uint64_t frame = pos - k;
    bigger.left[frame & (new_cap - 1)] = left[frame & (old_cap - 1)];
    bigger.right[frame & (new_cap - 1)] = right[frame & (old_cap - 1)];
  }
  bigger.pos = pos;
  std::swap(left, bigger.left);
  std::swap(right, bigger.right);
}

void Ring::write(const float* l, const float* r, std::size_t n) noexcept {
  const std::size_t cap = capacity();
  if (cap == 0) {
    // Frames are counted even without storage, so numbering keeps pace with the signal.
    pos += n;
    return;
  }
  const std::size_t mask = cap - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t idx = (pos + i) & mask;
    left[idx] = l[i];
    right[idx] = r[i];
  }
  pos += n;
}

void Ring::read(std::uint64_t first, float* l, float* r, std::size_t n) const noexcept {
  const std::size_t cap = capacity();
  if (cap == 0) {
    std::fill(l, l + n, 0.0f);
    std::fill(r, r + n, 0.0f);
    return;
  }
  const std::size_t mask = cap - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t idx = (first + i) & mask;
    l[i] = left[idx];
    r[i] = right[idx];
  }
}

void Ring::clear() noexcept {
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
}

}  // namespace pdc
