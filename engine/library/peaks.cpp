/*
 * Reduces decoded audio to one low and one high value per column, working only on its arguments
 * and local vectors.
 */
#include "engine/library/peaks.h"

#include <algorithm>

namespace library {

namespace {
// Keeps an overview small for any clip length.
constexpr std::size_t k_max_columns = 20000;
}  // namespace

std::pair<std::vector<float>, std::vector<float>> peaks(const media::Channels& channels,
                                                        std::size_t columns) {
  const std::size_t frames = channels.empty() ? 0 : channels.front().size();
  const std::size_t n =
      columns == 0 ? 1 : std::min({columns, std::max<std::size_t>(frames, 1), k_max_columns});
  std::vector<float> lows(n, 0.0f);
  std::vector<float> highs(n, 0.0f);
  if (channels.empty()) return {std::move(lows), std::move(highs)};
  for (std::size_t i = 0; i < n; ++i) {
    // Integer bounds make neighbouring slices meet without gaps: 10 frames in 4 columns start at
    // 0, 2, 5 and 7 and end at 2, 5, 7 and 10. With an empty first channel the one column has end
    // 0 and stays 0.
    std::size_t start = frames * i / n;
    std::size_t end = std::min(std::max(frames * (i + 1) / n, start + 1), frames);
    // The first sample seeds both values, so a column lying wholly above zero does not report a
    // low of 0.
    bool any = false;
    float low = 0.0f;
    float high = 0.0f;
    for (const std::vector<float>& channel : channels) {
      std::size_t stop = std::min(end, channel.size());
      for (std::size_t f = start; f < stop; ++f) {
        float s = channel[f];
        if (!any) {
          low = high = s;
          any = true;
        } else {
          low = std::min(low, s);
          high = std::max(high, s);
        }
      }
    }
    lows[i] = low;
    highs[i] = high;
  }
  return {std::move(lows), std::move(highs)};
}

}  // namespace library
