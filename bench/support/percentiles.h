#pragma once
// Median and 99th percentile of single timed calls, as benchmark counters.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

// Sorts `samples` and sets the counters `median_key` and `p99_key`; nothing when empty.
inline void report_percentiles(benchmark::State& state, std::vector<double>& samples,
                               const std::string& median_key, const std::string& p99_key) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters[median_key] = samples[samples.size() / 2];
  state.counters[p99_key] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
}

}  // namespace bench

namespace bench {

// The q-quantile (0..1) of `sorted` samples; 0 when empty.
inline double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const auto at = static_cast<std::size_t>(q * static_cast<double>(sorted.size()));
  return sorted[std::min(sorted.size() - 1, at)];
}

}  // namespace bench
