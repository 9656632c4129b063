#include "engine/analysis/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/dsp/k_weighting.h"
#include "engine/util/job_stop.h"

namespace analysis {
namespace {

constexpr double kSilentMeanSquare = 1e-12;
constexpr double kSilentLufs = -120.691;  // 10 * log10(1e-12) - 0.691
constexpr double kNoBlockLufs = -120.0;

double lufs_of(double z) { return z > kSilentMeanSquare ? 10.0 * std::log10(z) - 0.691 : kSilentLufs; }

// The K-weighting shared with the meters, with non-finite input read as silence.
struct KWeighting {
  std::array<dsp::Biquad, 2> sections;

  explicit KWeighting(double rate) : sections(dsp::k_weighting(rate)) {}

  float run(float x) { return sections[1].step(sections[0].step(std::isfinite(x) ? x : 0.0f)); }
};

// Positions k * step + offset for k = 0 .. count-1 at which the running sum is to be kept.
struct Probe {
  Probe(std::size_t step_, std::size_t offset_, std::size_t count_)
      : step(step_), offset(offset_), count(count_) {
    values.reserve(count);
  }

  std::size_t step, offset, count, taken = 0;
  std::vector<double> values;

  std::size_t next() const {
    return taken < count ? taken * step + offset : std::numeric_limits<std::size_t>::max();
  }
  void take(std::size_t at, double sum) {
    while (taken < count && taken * step + offset == at) {
      values.push_back(sum);
      ++taken;
    }
  }
};

}  // namespace

Loudness loudness(std::span<const float> left, std::span<const float> right, float sample_rate) {
  const std::size_t h = std::min(left.size(), right.size());
  const double rate = std::isfinite(sample_rate) && sample_rate >= 1.0f ? sample_rate : 1.0;
  const auto g =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.4f * static_cast<float>(rate))));
  const std::size_t hop = std::max<std::size_t>(1, g / 4);
  const auto k_len =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(3.0f * static_cast<float>(rate))));
  const std::size_t k_hop = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate)));

  // Only a few entries of the running sum are ever read (block and window edges), so they
  // are picked up during the one filtering pass instead of keeping the sum for every sample:
  // long exports stay within a small memory budget.
  const std::size_t blocks = h >= g ? (h - g) / hop + 1 : 0;
  const std::size_t windows = h >= k_len ? (h - k_len) / k_hop + 1 : 0;
  Probe probes[4] = {{hop, 0, blocks}, {hop, g, blocks}, {k_hop, 0, windows}, {k_hop, k_len, windows}};

  KWeighting kl(rate), kr(rate);
  double sum = 0.0;
  std::size_t i = 0;
  for (;;) {
    std::size_t stop = h;
    for (auto& p : probes) {
      p.take(i, sum);
      stop = std::min(stop, p.next());
    }
    if (i >= h) break;
    if (util::stop_requested()) return Loudness{};  // a cancelled job: no figures
    for (; i < stop; ++i) {
      const double l = kl.run(left[i]);
      const double r = kr.run(right[i]);
      sum += l * l + r * r;
    }
  }

  Loudness out;
  if (h < g) {
    const double z = sum / static_cast<double>(std::max<std::size_t>(h, 1));
    out.integrated_lufs = lufs_of(z);
    out.loudness_range_lu = 0.0;
    out.short_term_max_lufs = out.integrated_lufs;
    return out;
  }

  std::vector<double> gated;
  gated.reserve(blocks);
  double gated_sum = 0.0;
  for (std::size_t k = 0; k < blocks; ++k) {
    const double z = (probes[1].values[k] - probes[0].values[k]) / static_cast<double>(g);
    if (z > kSilentMeanSquare && lufs_of(z) > -70.0) {
      gated.push_back(z);
      gated_sum += z;
    }
  }
  if (gated.empty()) {
    out.integrated_lufs = kNoBlockLufs;
  } else {
    const double threshold = lufs_of(gated_sum / static_cast<double>(gated.size())) - 10.0;
    double kept_sum = 0.0;
    std::size_t kept = 0;
    for (const double z : gated) {
      if (lufs_of(z) > threshold) {
        kept_sum += z;
        ++kept;
      }
    }
    // At least the loudest block always lies above a threshold 10 LU under the mean.
    out.integrated_lufs = lufs_of(kept_sum / static_cast<double>(std::max<std::size_t>(kept, 1)));
  }

  out.short_term_max_lufs = out.integrated_lufs;
  std::vector<double> range_values;
  range_values.reserve(windows);
  for (std::size_t w = 0; w < windows; ++w) {
    const double v = lufs_of((probes[3].values[w] - probes[2].values[w]) / static_cast<double>(k_len));
    if (v > out.short_term_max_lufs) out.short_term_max_lufs = v;
    if (v > -70.0 && v > out.integrated_lufs - 20.0) range_values.push_back(v);
  }
  if (range_values.size() >= 2) {
    std::sort(range_values.begin(), range_values.end());
    const double last = static_cast<double>(range_values.size() - 1);
    const auto at = [&](double fraction) {
      return range_values[static_cast<std::size_t>(std::round(last * fraction))];
    };
    out.loudness_range_lu = at(0.95) - at(0.1);
  }
  return out;
}

}  // namespace analysis
