/*
 * Mixes a comp into the output by adding each segment's samples, weighted by its crossfades, the
 * clip's fades and both gains. Segments are rendered independently, so a crossfade arises where
 * two of them overlap and their weights add up.
 */
#include "engine/graph/comp.h"

#include <algorithm>
#include <cmath>

namespace takes::plan {

void PComp::render(std::uint64_t pos, float* left, float* right, std::size_t n) const noexcept {
  if (segs.empty() || n == 0) return;
  const auto clip_start = static_cast<std::int64_t>(start);
  const auto clip_end = static_cast<std::int64_t>(start + length);
  const auto block = static_cast<std::int64_t>(pos);
  const std::int64_t block_end = block + static_cast<std::int64_t>(n);
  if (block_end <= clip_start || block >= clip_end) return;
  const std::int64_t lo = std::max(block, clip_start);
  const std::int64_t hi = std::min(clip_end, block_end);
  constexpr float q = 1.5707964f;
  const auto len = static_cast<std::int64_t>(length);
  const auto fin = static_cast<std::int64_t>(fade_in);
  const auto fout = static_cast<std::int64_t>(fade_out);

  for (const PSeg& s : segs) {
    // The window straddles the boundary: with start 1000 and xfade_in 100 it covers samples 950 to
    // 1049.
    const std::int64_t t = s.start - s.xfade_in / 2;
    const std::int64_t u = s.end - s.xfade_out / 2;
    // No later check guards the source index, so from and to must stay within the source's frames.
    const std::int64_t first = std::max({lo, s.from, t});
    const std::int64_t last = std::min({hi, s.to, u + s.xfade_out});
    for (std::int64_t i = first; i < last; ++i) {
      float w = s.gain;
      if (s.xfade_in > 0 && i < t + s.xfade_in) {
        // Half-sample centring makes sine and cosine mirror each other: over 4 samples the first
        // pair is about 0.195 and 0.981, whose squares sum to 1.
        w = s.gain * std::sin((static_cast<float>(i - t) + 0.5f) / static_cast<float>(s.xfade_in) * q);
      }
      if (s.xfade_out > 0 && i >= u) {
        w = std::cos((static_cast<float>(i - u) + 0.5f) / static_cast<float>(s.xfade_out) * q) * w;
      }
      float f = 1.0f;
      const std::int64_t a = i - clip_start;
      if (a < fin) {
        f = fade_in_power ? std::sin((static_cast<float>(a) + 0.5f) / static_cast<float>(fin) * q)
                          : static_cast<float>(a) / static_cast<float>(fin);
      }
      // Counts this sample too, so a linear fade-out of 100 ends at 0.01. A zero-length fade never
      // gets here to divide.
      const std::int64_t rm = std::max<std::int64_t>(len - a, 0);
      if (rm < fout) {
        f *= fade_out_power ? std::cos((static_cast<float>(fout - rm) + 0.5f) / static_cast<float>(fout) * q)
                            : static_cast<float>(rm) / static_cast<float>(fout);
      }
      const float g = gain * f;
      const std::int64_t src = i - s.origin;
      left[i - block] += g * (w * s.left[src]);
      right[i - block] += g * (w * s.right[src]);
    }
  }
}

}  // namespace takes::plan
