#include "engine/analysis/true_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "engine/dsp/true_peak_filter.h"
#include "engine/util/job_stop.h"

namespace analysis {

namespace {

constexpr int k_tp_block = 256;
constexpr int k_tp_before = dsp::k_true_peak_taps / 2 - 1;  // taps before the left sample
constexpr int k_tp_span = k_tp_block + dsp::k_true_peak_taps - 1;

// No interpolated value can exceed the largest nearby sample magnitude by more than the
// largest sum of tap magnitudes of a phase.
float tp_gain_bound(const dsp::TruePeakTaps& taps) {
  float most = 0.0f;
  for (const auto& phase : taps) {
    float sum = 0.0f;
    for (const float c : phase) sum += std::fabs(c);
    most = std::max(most, sum);
  }
  return most;
}

}  // namespace

float true_peak(std::span<const float> x) {
  const std::ptrdiff_t n = std::ssize(x);
  const dsp::TruePeakTaps& taps = dsp::true_peak_taps();
  static const float gain_bound = tp_gain_bound(taps);
  // Comparisons written as "v > peak" so that a NaN never becomes the peak.
  float peak = 0.0f;
  for (const float v : x)
    if (const float m = std::fabs(v); m > peak) peak = m;
  // Blocks of interpolation points, each the three points after one sample, starting with
  // those after the silent sample before the signal. A block whose samples are too quiet to
  // raise the peak costs one pass over them.
  std::array<float, k_tp_span> window;
  std::array<float, k_tp_block> acc;
  std::size_t blocks = 0;
  for (std::ptrdiff_t first = -1; first < n; first += k_tp_block) {
    if ((++blocks & 1023) == 0 && util::stop_requested()) break;  // a cancelled job
    const int count = int(std::min<std::ptrdiff_t>(k_tp_block, n - first));
    float most = 0.0f;
    for (int t = 0; t < k_tp_span; ++t) {
      const std::ptrdiff_t j = first - k_tp_before + t;
      const float v = j >= 0 && j < n ? x[std::size_t(j)] : 0.0f;
      window[std::size_t(t)] = v;
      if (const float m = std::fabs(v); m > most) most = m;
    }
    if (!(most * gain_bound > peak)) continue;
    // Phase 0 is the sample itself, counted above.
    for (int p = 1; p < dsp::k_true_peak_phases; ++p) {
      acc.fill(0.0f);
      for (int k = 0; k < dsp::k_true_peak_taps; ++k) {
        const float c = taps[std::size_t(p)][std::size_t(k)];
        for (int q = 0; q < k_tp_block; ++q) acc[std::size_t(q)] += c * window[std::size_t(q + k)];
      }
      for (int q = 0; q < count; ++q)
        if (const float m = std::fabs(acc[std::size_t(q)]); m > peak) peak = m;
    }
  }
  return peak;
}

}  // namespace analysis
