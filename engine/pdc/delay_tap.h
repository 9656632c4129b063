#pragma once
// A read head on a ring with a 256-sample crossfade whenever its delay changes, so that a
// recompiled plan that moves a compensation delay glides instead of clicking.

#include <cstddef>
#include <cstdint>

namespace pdc {

struct Ring;

inline constexpr std::uint32_t k_glide = 256;

struct DelayTap {
  std::uint64_t delay = 0;  // samples currently read
  std::uint64_t prev = 0;   // samples read before the running change began
  std::uint32_t fade = 0;   // samples left of the running change, 256 down to 0
  bool primed = false;      // false until the first read

  // Audio thread; the caller holds the ring's cell and has written the current block.
  // n is the length of the outputs; reads n frames `delay` behind the block just written.
  void read(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right,
            std::size_t n) noexcept;
  void add(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right, std::size_t n,
           float gain) noexcept;

  void clear() noexcept {
    fade = 0;
    primed = false;
  }

 private:
  template <bool Add>
  void run(const Ring& ring, std::uint64_t want_delay, bool reset, float* left, float* right, std::size_t n,
           float gain) noexcept;
};

}  // namespace pdc
