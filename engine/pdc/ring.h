#pragma once
// A stereo ring of the newest frames of a signal. Frame number p lives at index
// p mod capacity; `pos` counts every frame written since the ring was made, so a reader can
// address any of the newest `capacity` frames by its number across plan changes and growth.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pdc {

// Every device latency and every compensation delay is capped to this many samples.
inline constexpr std::uint64_t k_max_delay = 524288;
// Room for the largest block the renderer writes at once.
inline constexpr std::uint64_t k_block_headroom = 1024;

inline std::uint64_t cap_delay(std::uint64_t d) noexcept { return d < k_max_delay ? d : k_max_delay; }

struct Ring {
  std::vector<float> left;
  std::vector<float> right;
  std::uint64_t pos = 0;

  // The capacity a ring needs to serve `delay`: a power of two of at least 4096 and at
  // least the capped delay plus one block.
  static std::size_t capacity_for(std::uint64_t delay) noexcept;
  static Ring sized_for(std::uint64_t delay);

  std::size_t capacity() const noexcept { return left.size(); }
  bool serves(std::uint64_t delay) const noexcept {
    return capacity() >= cap_delay(delay) + k_block_headroom;
  }

  // Engine side. Makes the ring serve `delay`, keeping each stored frame at its number.
  // Allocates; callers that share the ring with the audio thread use grow_into instead.
  void grow_for(std::uint64_t delay);
  // Copies the newest frames into `bigger` (already sized) at their frame numbers and takes
  // its storage; `bigger` receives the old storage, to be freed by the caller. No allocation.
  void grow_into(Ring& bigger) noexcept;

  // Audio thread. Appends n frames.
  void write(const float* l, const float* r, std::size_t n) noexcept;
  // Audio thread. Copies frames first .. first+n-1 (numbers wrap modulo 2^64, which the
  // power-of-two capacity divides; frames never written read as silence).
  void read(std::uint64_t first, float* l, float* r, std::size_t n) const noexcept;
  // Zeroes both channels; pos stays.
  void clear() noexcept;
};

}  // namespace pdc
