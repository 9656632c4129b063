/*
 * Measures a signal in short RMS blocks to find its background level and the end of a hit, and
 * cuts ranges out of channels. The level from `floor_at` is meant as the `floor` of `plan_end`,
 * whose end can then bound the range given to `render`. Nothing is kept between calls.
 */
#include "engine/content/extract/slice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace content::extract::slice {

namespace {

float block_rms(const std::vector<float>& x, uint64_t from, uint64_t to) {
  // Also prevents a division by zero. `to` is not checked against the size of `x`, so callers
  // clamp it.
  if (to <= from) return 0.0f;
  float sum = 0;
  for (uint64_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / static_cast<float>(to - from));
}

}  // namespace

float floor_at(const std::vector<float>& x, uint64_t onset) {
  const uint64_t len = x.size();
  const uint64_t a = onset > 88200 ? onset - 88200 : 0;
  const uint64_t b = std::min<uint64_t>(onset + 88200, len);
  const uint64_t w = b > a ? b - a : 0;
  const uint64_t blocks = (w + 440) / 441;
  std::vector<float> levels;
  for (uint64_t k = 0; k < blocks; ++k) {
    const uint64_t from = a + 441 * k, to = std::min<uint64_t>(a + 441 * (k + 1), len);
    const float l = block_rms(x, from, to);
    if (l > 0) levels.push_back(l);
  }
  if (levels.empty()) return 0.0f;
  std::sort(levels.begin(), levels.end());
  // The index rounds down: 400 levels give entry 60, and 6 or fewer give the quietest.
  return levels[15 * levels.size() / 100];
}

std::pair<uint64_t, bool> plan_end(const std::vector<float>& x, uint64_t onset, uint64_t limit, float floor) {
  const uint64_t len = x.size();
  const uint64_t end = std::min(limit, len);
  // Less than a block and a sample to look at gives no verdict; this also keeps `end - onset`
  // below from wrapping.
  if (onset + 220 >= end) return {end, false};
  const uint64_t n = (end - onset + 219) / 220;
  std::vector<float> e(n);
  for (uint64_t k = 0; k < n; ++k)
    e[k] = block_rms(x, onset + 220 * k, std::min<uint64_t>(onset + 220 * (k + 1), len));
  float peak = 0;
  for (uint64_t k = 0; k < std::min<uint64_t>(n, 20); ++k) peak = std::max(peak, e[k]);
  uint64_t p = 0;
  while (p < n && e[p] != peak) ++p;
  p += 1;
  // A floor above a tenth of the peak is too close to the hit to serve as a limit, so only the
  // peak counts. With peak 0.5, a floor of 0.01 gives 0.013, while 0.06 gives 0.0005.
  const float base = floor > 0.1f * peak ? 0.0f : 1.3f * floor;
  const float thr = std::max(base, 0.001f * peak);
  if (p + 1 >= n) return {end, false};
  int quiet = e[p] <= thr ? 1 : 0;
  for (uint64_t k = p + 1; k < n; ++k) {
    if (e[k] <= thr) {
      // This is the third quiet block in a row, and the end lies behind it: quiet blocks 5, 6 and
      // 7 give onset + 1760. Reaching `end` itself does not count as dying out.
      if (quiet >= 2) {
        const uint64_t r = onset + 220 * (k + 1);
        return {std::min(r, end), r < end};
      }
      ++quiet;
    } else {
      quiet = 0;
    }
  }
  return {end, false};
}

Channels copy_range(const Channels& channels, uint64_t from, uint64_t to) {
  Channels out;
  out.reserve(channels.size());
  for (const auto& c : channels) {
    const uint64_t a = std::min<uint64_t>(from, c.size()), b = std::min<uint64_t>(to, c.size());
    out.emplace_back(c.begin() + static_cast<std::ptrdiff_t>(a),
                     c.begin() + static_cast<std::ptrdiff_t>(std::max(a, b)));
  }
  return out;
}

Channels render(const Channels& channels, uint64_t from, uint64_t to, uint64_t fade_in, uint64_t fade_out) {
  Channels out = copy_range(channels, from, to);
  if (out.empty() || from >= to) return out;
  const uint64_t count = out[0].size();
  // Half and a quarter of the length at most, so the fades cannot overlap: 1000 samples allow 500
  // out and 250 in. At least 1, so the outermost sample is zeroed even for a fade of 0.
  const uint64_t fo = std::max<uint64_t>(std::min(fade_out, count / 2), 1);
  const uint64_t fi = std::max<uint64_t>(std::min(fade_in, count / 4), 1);
  const float pi = std::numbers::pi_v<float>;
  for (auto& c : out) {
    for (uint64_t j = 0; j < fi && j < c.size(); ++j)
      c[j] *= 0.5f - 0.5f * std::cos(pi * static_cast<float>(j) / static_cast<float>(fi));
    for (uint64_t i = 0; i < fo && i < count && count - 1 - i < c.size(); ++i)
      c[count - 1 - i] *= 0.5f - 0.5f * std::cos(pi * static_cast<float>(i) / static_cast<float>(fo));
  }
  return out;
}

}  // namespace content::extract::slice
