#pragma once
// A compiled take comp as the block renderer plays it. This build compiles no comps (see
// comp_compile.h), so a plan never holds one; the type keeps the renderer's call in place.

#include <cstddef>
#include <cstdint>

namespace takes::plan {

class PComp {
 public:
  // 64-bit hash of the comp's segments; mixed into the track's chain signature.
  std::uint64_t hash() const noexcept { return hash_; }
  // Audio thread. Adds the comp's audio for the n frames from `pos` into the buffers.
  void render(std::uint64_t pos, float* left, float* right, std::size_t n) const noexcept {
    (void)pos, (void)left, (void)right, (void)n;
  }

 private:
  std::uint64_t hash_ = 0;
};

}  // namespace takes::plan
