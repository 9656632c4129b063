/*
 * Finds the loud stretches in two passes. The first walks the signal in chunks as a two-state
 * machine, opening a region at a loud chunk and closing it once enough quiet chunks follow in a
 * row. The second pads these regions and joins those that then meet, which is what keeps the
 * result disjoint. An empty signal gives an empty list.
 */
#include "engine/process/sound_regions.h"

#include <algorithm>
#include <cmath>

namespace process {

std::vector<std::pair<std::uint64_t, std::uint64_t>> sound_regions(std::span<const float> x, float rate,
                                                                   float threshold_db, float min_silence_ms,
                                                                   float pad_ms) {
  const std::uint64_t n = x.size();
  const std::uint64_t c = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::floor(0.01 * rate)), 1);
  // Decibels to linear amplitude: -40 dB gives 0.01.
  const float threshold = std::pow(10.0f, threshold_db / 20.0f);
  // Settings from outside arrive unchecked: a quiet run longer than the signal never closes a
  // region, and a pad below 0 is none (converting such values to integers would be undefined).
  const float windows = std::round(min_silence_ms / 10.0f);
  // A region opens on a loud chunk, so fewer than n / c + 1 quiet ones can follow and the cap is
  // never reached. A not-a-number setting ends up as 1.
  const auto q = double(windows) >= double(n / c + 1) ? static_cast<std::int64_t>(n / c + 1)
                 : windows > 1                        ? static_cast<std::int64_t>(windows)
                                                      : std::int64_t{1};

  std::vector<std::pair<std::uint64_t, std::uint64_t>> raw;
  bool open = false;
  std::uint64_t start = 0;
  std::int64_t quiet = 0;
  std::uint64_t first_quiet = 0;
  for (std::uint64_t chunk = 0; chunk < n; chunk += c) {
    const std::uint64_t end = std::min(chunk + c, n);
    float peak = 0.0f;
    for (std::uint64_t i = chunk; i < end; ++i) peak = std::max(peak, std::abs(x[i]));
    const bool loud = peak >= threshold;
    if (!open) {
      if (loud) {
        open = true;
        start = chunk;
        quiet = 0;
      }
      continue;
    }
    if (loud) {
      quiet = 0;
      continue;
    }
    // The region will end where the quiet run began, not where it became long enough. With q = 3,
    // two quiet chunks and then a loud one leave the region open.
    if (quiet == 0) first_quiet = chunk;
    if (++quiet >= q) {
      raw.emplace_back(start, first_quiet);
      open = false;
    }
  }
  // A region still open runs to the end of the signal, including a short quiet tail.
  if (open) raw.emplace_back(start, n);

  const float pad = std::floor(rate * (pad_ms * 0.001f));
  // With p at most n, b + p below cannot overflow.
  const std::uint64_t p = double(pad) >= double(n) ? n : (pad > 0 ? static_cast<std::uint64_t>(pad) : 0);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& [a, b] : raw) {
    const std::uint64_t s = a > p ? a - p : 0;
    const std::uint64_t e = std::min(b + p, n);
    // Regions that overlap or just touch are joined: (441, 882) and (1764, 2205) padded by 441
    // meet at 1323 and become (0, 2646) in a longer signal.
    if (!out.empty() && s <= out.back().second) {
      out.back().second = e;
    } else {
      out.emplace_back(s, e);
    }
  }
  return out;
}

}  // namespace process
