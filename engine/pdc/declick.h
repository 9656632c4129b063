#pragma once
// Smooths the jump a recompiled plan causes in a track's (or the master's) signal: when the
// chain signature changes, the step between the last sample heard and the first new one is
// faded out over 256 samples.

#include <cstddef>
#include <cstdint>

namespace pdc {

struct Declick {
  std::uint64_t signature = 0;  // 0: none seen yet
  float last_left = 0;
  float last_right = 0;
  float step_left = 0;
  float step_right = 0;
  std::uint64_t remaining = 0;

  // Audio thread. Applies to n frames rendered under chain signature `sig`.
  void apply(std::uint64_t sig, float* left, float* right, std::size_t n, bool offline) noexcept;
  void clear() noexcept { *this = Declick{}; }
};

}  // namespace pdc
