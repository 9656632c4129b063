#include "engine/analysis/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// One section of the K-weighting run on both channels at once, left in lane 0 and right in
// lane 1: each lane takes the very steps of dsp::Biquad::step, so the figures are those of
// the channels filtered one by one. The state lives in locals for the loop (see
// dsp::Biquad::process).
using Lanes = float __attribute__((vector_size(16)));
using LaneBits = std::int32_t __attribute__((vector_size(16)));

struct Section {
  Lanes b0, b1, b2, a1, a2, s1, s2;

  Section(const dsp::Biquad& l, const dsp::Biquad& r)
      : b0(Lanes{} + l.b0),
        b1(Lanes{} + l.b1),
        b2(Lanes{} + l.b2),
        a1(Lanes{} + l.a1),
        a2(Lanes{} + l.a2),
        s1(Lanes{l.s1, r.s1, 0, 0}),
        s2(Lanes{l.s2, r.s2, 0, 0}) {}
  void store(dsp::Biquad& l, dsp::Biquad& r) const {
    l.s1 = s1[0];
    l.s2 = s2[0];
    r.s1 = s1[1];
    r.s2 = s2[1];
  }
  Lanes step(Lanes x) {
    const Lanes y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
};

// Samples that are not finite read as silence.
Lanes finite_or_zero(Lanes x) {
  const Lanes magnitude = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & 0x7fffffff);
  const LaneBits finite = magnitude <= std::numeric_limits<float>::max();
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & finite);
}

}  // namespace

Loudness loudness(std::span<const float> left, std::span<const float> right, float sample_rate) {
  LoudnessMeter meter(sample_rate);
  meter.add(left, right);
  return meter.result();
}

LoudnessMeter::LoudnessMeter(float sample_rate) {
  const double rate = std::isfinite(sample_rate) && sample_rate >= 1.0f ? sample_rate : 1.0;
  g_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(0.4f * static_cast<float>(rate))));
  hop_ = std::max<std::size_t>(1, g_ / 4);
  k_len_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(3.0f * static_cast<float>(rate))));
  k_hop_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate)));
  left_ = dsp::k_weighting(rate);
  right_ = left_;
  // Only a few entries of the running sum are ever read (block and window edges), so they
  // are picked up while filtering instead of keeping the sum for every sample: long exports
  // stay within a small memory budget.
  probes_ = {Probe{hop_, 0, {}}, Probe{hop_, g_, {}}, Probe{k_hop_, 0, {}}, Probe{k_hop_, k_len_, {}}};
}

void LoudnessMeter::add(std::span<const float> left, std::span<const float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t i = 0;
  while (i < n && !stopped_) {
    std::size_t next = frames_ + (n - i);
    for (auto& p : probes_) {
      if (p.next() == frames_) p.values.push_back(sum_);
      next = std::min(next, p.next());
    }
    if (util::stop_requested()) {  // a cancelled job: no figures
      stopped_ = true;
      break;
    }
    const std::size_t stop = i + (next - frames_);
    Section first(left_[0], right_[0]), second(left_[1], right_[1]);
    double sum = sum_;
    for (; i < stop; ++i) {
      const Lanes y = second.step(first.step(finite_or_zero(Lanes{left[i], right[i], 0, 0})));
      const double l = y[0];
      const double r = y[1];
      sum += l * l + r * r;
    }
    first.store(left_[0], right_[0]);
    second.store(left_[1], right_[1]);
    sum_ = sum;
    frames_ = next;
  }
}

double LoudnessMeter::at(const Probe& p, std::size_t k) const {
  // The one entry not taken yet is the one at the end of what was added.
  return k < p.values.size() ? p.values[k] : sum_;
}

Loudness LoudnessMeter::result() const {
  if (stopped_) return Loudness{};
  const std::size_t h = frames_, g = g_, hop = hop_, k_len = k_len_, k_hop = k_hop_;
  const std::size_t blocks = h >= g ? (h - g) / hop + 1 : 0;
  const std::size_t windows = h >= k_len ? (h - k_len) / k_hop + 1 : 0;
  const double sum = sum_;
  const auto& probes = probes_;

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
    const double z = (at(probes[1], k) - at(probes[0], k)) / static_cast<double>(g);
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
    const double v = lufs_of((at(probes[3], w) - at(probes[2], w)) / static_cast<double>(k_len));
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
