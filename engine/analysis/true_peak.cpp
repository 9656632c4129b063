#include "engine/analysis/true_peak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/util/job_stop.h"

namespace analysis {

namespace {

constexpr int kPhases = dsp::k_true_peak_phases;
constexpr int kTaps = dsp::k_true_peak_taps;

// Four consecutive points of one phase at a time. Each point is summed tap by tap in the
// taps' order, as one point alone is below, so the grouping changes no bit of the result.
using Four = float __attribute__((vector_size(16)));
using FourBits = std::int32_t __attribute__((vector_size(16)));

Four load(const float* p) {
  Four v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

Four magnitude(Four v) { return reinterpret_cast<Four>(reinterpret_cast<FourBits>(v) & 0x7fffffff); }

// The larger lane by lane; a NaN in v never wins ("v > peak").
Four larger(Four peak, Four v) {
  const FourBits more = v > peak;
  return reinterpret_cast<Four>((reinterpret_cast<FourBits>(v) & more) |
                                (reinterpret_cast<FourBits>(peak) & ~more));
}

// The largest of `most` and the magnitudes of n samples, NaNs passed over: sixteen lanes that
// each keep their own largest, then the lanes and the rest in turn. A largest value is the
// same whatever the order it is looked for in, so this is the one-by-one scan's answer.
float largest_magnitude(const float* p, std::size_t n, float most) {
  Four a{}, b{}, c{}, d{};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    a = larger(a, magnitude(load(p + i)));
    b = larger(b, magnitude(load(p + i + 4)));
    c = larger(c, magnitude(load(p + i + 8)));
    d = larger(d, magnitude(load(p + i + 12)));
  }
  for (; i + 4 <= n; i += 4) a = larger(a, magnitude(load(p + i)));
  a = larger(larger(a, b), larger(c, d));
  for (int lane = 0; lane < 4; ++lane)
    if (a[lane] > most) most = a[lane];
  for (; i < n; ++i)
    if (const float m = std::fabs(p[i]); m > most) most = m;
  return most;
}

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

// The taps of phases 1 to 3 (phase 0 is the sample itself), each repeated over four lanes.
struct Spread {
  alignas(16) std::array<std::array<Four, kTaps>, kPhases - 1> taps;
  Spread() {
    const dsp::TruePeakTaps& t = dsp::true_peak_taps();
    for (int p = 1; p < kPhases; ++p)
      for (int k = 0; k < kTaps; ++k) taps[p - 1][k] = Four{} + t[p][k];
  }
};

}  // namespace

float true_peak(std::span<const float> x) {
  TruePeakMeter meter;
  meter.add(x);
  return meter.peak();
}

void TruePeakMeter::add(std::span<const float> x) {
  while (!x.empty() && !stopped_) {
    if (pending_ == 0 && x.size() > kHistory + kChunk) {
      // A long stretch is read where it lies: only its first samples go through the window,
      // to join the ones before it.
      std::copy_n(x.data(), kHistory, window_.data() + kHistory);
      run(window_.data(), kHistory);
      for (std::size_t from = kHistory; from < x.size(); from += kStretch) {
        if (util::stop_requested()) {  // a cancelled job
          stopped_ = true;
          return;
        }
        run(x.data() + (from - kHistory), std::min(kStretch, x.size() - from));
      }
      std::copy_n(x.data() + (x.size() - kHistory), kHistory, window_.data());
      return;
    }
    const std::size_t n = std::min(kChunk - pending_, x.size());
    std::copy_n(x.data(), n, window_.data() + kHistory + pending_);
    pending_ += n;
    x = x.subspan(n);
    if (pending_ < kChunk) break;
    if ((++chunks_ & 255) == 0 && util::stop_requested()) {  // a cancelled job
      stopped_ = true;
      break;
    }
    run(window_.data(), kChunk);
    std::copy_n(window_.data() + kChunk, kHistory, window_.data());
    pending_ = 0;
  }
}

float TruePeakMeter::peak() const {
  if (stopped_) return peak_;
  TruePeakMeter rest = *this;
  std::fill_n(rest.window_.data() + kHistory + pending_, kAfter, 0.0f);
  rest.run(rest.window_.data(), pending_ + kAfter);
  return rest.peak_;
}

void TruePeakMeter::run(const float* w, std::size_t points) {
  static const Spread spread;
  static const float gain_bound = tp_gain_bound(dsp::true_peak_taps());
  const dsp::TruePeakTaps& taps = dsp::true_peak_taps();
  const std::size_t first = std::min(skip_, points);
  skip_ = 0;
  // The samples first (each the left sample of one point); comparisons written as "v > peak"
  // so that a NaN never becomes the peak.
  float peak = first < points ? largest_magnitude(w + first + kBefore, points - first, peak_) : peak_;
  // Then the points, in blocks; a block whose samples are too quiet to raise the peak costs
  // one pass over them.
  for (std::size_t from = first; from < points; from += kBlock) {
    const std::size_t end = std::min(points, from + kBlock);
    const float loudest = largest_magnitude(w + from, end + kHistory - from, 0.0f);
    if (!(loudest * gain_bound > peak)) continue;
    Four most{};
    std::size_t q = from;
    for (; q + 4 <= end; q += 4) {
      const float* at = w + q;
      const auto& c = spread.taps;
      const Four v0 = load(at);
      Four a = c[0][0] * v0, b = c[1][0] * v0, d = c[2][0] * v0;
      for (int k = 1; k < kTaps; ++k) {
        const Four v = load(at + k);
        a += c[0][k] * v;
        b += c[1][k] * v;
        d += c[2][k] * v;
      }
      most = larger(larger(larger(most, magnitude(a)), magnitude(b)), magnitude(d));
    }
    for (int lane = 0; lane < 4; ++lane)
      if (most[lane] > peak) peak = most[lane];
    for (; q < end; ++q) {
      const float* at = w + q;
      for (int p = 1; p < kPhases; ++p) {
        float sum = taps[p][0] * at[0];
        for (int k = 1; k < kTaps; ++k) sum += taps[p][k] * at[k];
        if (const float m = std::fabs(sum); m > peak) peak = m;
      }
    }
  }
  peak_ = peak;
}

}  // namespace analysis
