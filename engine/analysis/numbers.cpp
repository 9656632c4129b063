/*
 * One scan decides between the caller's samples and a repaired copy, and a floor keeps the
 * logarithm finite.
 */
#include "engine/analysis/numbers.h"

#include <algorithm>
#include <cmath>

namespace analysis {

std::span<const float> finite_samples(std::span<const float> samples, std::vector<float>& storage) {
  if (std::all_of(samples.begin(), samples.end(), [](float x) { return std::isfinite(x); })) return samples;
  storage.assign(samples.begin(), samples.end());
  for (float& x : storage) {
    if (!std::isfinite(x)) x = 0.0f;
  }
  return storage;
}

// NaN fails the comparison too and gives -120.
double level_db(double mean_square) { return mean_square > 1e-12 ? 10.0 * std::log10(mean_square) : -120.0; }

}  // namespace analysis
