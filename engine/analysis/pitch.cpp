#include "engine/analysis/pitch.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/analysis/numbers.h"

namespace analysis {

namespace {

constexpr std::size_t k_hop = 256;
constexpr std::size_t k_longest_frame = 2048;

// The YIN difference function d(tau) = sum over j < W/2 of (x[j] - x[j + tau])^2 for
// tau = 1 … tau_max, summed directly from the sample differences, which keep their precision
// under an offset or a loud low component (energy minus twice the correlation loses a quiet
// tone to rounding). Full frames are cut into hop-long blocks, each block's sums are formed
// once and kept while the frames that hold it pass (a frame's half spans four blocks, so each
// is shared by four frames), and a frame's value is its blocks' sums added in order. Sixteen
// running partial sums let the compiler vectorise the inner loop while every sum is formed in
// one fixed order.
class Difference {
 public:
  // `half` is W/2; it is cut into blocks when it is a whole number of hops.
  Difference(std::size_t half, std::size_t tau_max)
      : half_(half),
        tau_max_(tau_max),
        blocks_(half % k_hop == 0 ? half / k_hop : 0),
        d_(tau_max + 2, 0.0),
        sums_(std::max<std::size_t>(blocks_, 1) * (tau_max + 1), 0.0f),
        held_(std::max<std::size_t>(blocks_, 1), k_none) {}

  // The difference function of the frame starting at sample `start` of `x`, which holds at
  // least start + half + tau_max samples.
  const std::vector<double>& run(const float* x, std::size_t start) {
    if (blocks_ == 0) {
      sum_block(x + start, half_, sums_.data());
      for (std::size_t tau = 1; tau <= tau_max_; ++tau) d_[tau] = sums_[tau];
      return d_;
    }
    const std::size_t first = start / k_hop;
    for (std::size_t b = 0; b < blocks_; ++b) {
      const std::size_t block = first + b;
      if (held_[block % blocks_] == block) continue;
      sum_block(x + block * k_hop, k_hop, slot(block));
      held_[block % blocks_] = block;
    }
    for (std::size_t tau = 1; tau <= tau_max_; ++tau) {
      float sum = 0.0f;
      for (std::size_t b = 0; b < blocks_; ++b) sum += slot(first + b)[tau];
      d_[tau] = sum;
    }
    return d_;
  }

 private:
  static constexpr std::size_t k_none = static_cast<std::size_t>(-1);

  float* slot(std::size_t block) { return sums_.data() + (block % blocks_) * (tau_max_ + 1); }

  // out[tau] = sum over j < len of (x[j] - x[j + tau])^2, for tau = 1 … tau_max.
  void sum_block(const float* x, std::size_t len, float* out) const {
    constexpr std::size_t k_lanes = 16;
    for (std::size_t tau = 1; tau <= tau_max_; ++tau) {
      const float* y = x + tau;
      std::array<float, k_lanes> lanes{};
      std::size_t j = 0;
      for (; j + k_lanes <= len; j += k_lanes) {
        for (std::size_t l = 0; l < k_lanes; ++l) {
          const float e = x[j + l] - y[j + l];
          lanes[l] += e * e;
        }
      }
      float sum = 0.0f;
      for (; j < len; ++j) {
        const float e = x[j] - y[j];
        sum += e * e;
      }
      for (float v : lanes) sum += v;
      out[tau] = sum;
    }
  }

  std::size_t half_, tau_max_, blocks_;
  std::vector<double> d_;
  std::vector<float> sums_;        // each block's sums, one row of tau_max + 1 per slot
  std::vector<std::size_t> held_;  // which block each slot holds
};

float midi_of(float hz) { return 12.0f * std::log2(hz / 440.0f) + 69.0f; }

}  // namespace

PitchTrack pitch_track(std::span<const float> samples, float sample_rate) {
  PitchTrack out;
  const std::size_t n = samples.size();
  if (n < 2 || !(sample_rate > 0.0f) || !std::isfinite(sample_rate)) return out;
  std::vector<float> clean;
  const std::span<const float> x = finite_samples(samples, clean);
  const std::size_t w = std::min(n, k_longest_frame);
  const std::size_t half = w / 2;
  const std::size_t tau_max = std::min(static_cast<std::size_t>(std::floor(sample_rate / 65.0f)), half - 1);
  const std::size_t tau_min =
      std::max<std::size_t>(static_cast<std::size_t>(std::floor(sample_rate / 1100.0f)), 2);
  const std::size_t frames = (n - w) / k_hop + 1;
  out.hz.assign(frames, 0.0f);
  // A frame too short to hold a lag in the searched range has no pitch (and nothing to read).
  if (tau_max < 2 || tau_min >= tau_max) return out;
  Difference diff(half, tau_max);
  std::vector<double> dn(tau_max + 1, 1.0);
  for (std::size_t f = 0; f < frames; ++f) {
    const float* frame = x.data() + f * k_hop;
    double energy = 0.0;
    for (std::size_t j = 0; j < w; ++j) energy += double(frame[j]) * frame[j];
    if (energy / static_cast<double>(w) < 0.000001) continue;
    const std::vector<double>& d = diff.run(x.data(), f * k_hop);
    // Cumulative-mean normalisation, as far as the search below reads it.
    double running = 0.0;
    std::size_t known = 0;
    const auto upto = [&](std::size_t last) {
      for (; known < last; ++known) {
        const std::size_t t = known + 1;
        running += d[t];
        dn[t] = running > 0.0 ? d[t] * static_cast<double>(t) / running : 1.0;
      }
    };
    std::size_t tau = tau_min;
    upto(tau);
    while (tau + 1 <= tau_max && !(dn[tau] < 0.15)) upto(++tau);
    if (tau >= tau_max || tau < tau_min) continue;
    upto(tau + 1);
    while (tau + 1 < tau_max && dn[tau + 1] < dn[tau]) upto(++tau + 1);
    const double l = dn[tau - 1], c = dn[tau], r = dn[tau + 1];
    const double den = l + r - 2.0 * c;
    const double shift = std::fabs(den) > 0.000000001 ? std::clamp((l - r) * 0.5 / den, -1.0, 1.0) : 0.0;
    out.hz[f] = static_cast<float>(sample_rate / (static_cast<double>(tau) + shift));
  }
  // Three-point median over an unfiltered copy; a lone voiced frame becomes 0.
  const std::vector<float> raw = out.hz;
  for (std::size_t j = 1; j + 1 < raw.size(); ++j) {
    if (!(raw[j] > 0.0f)) continue;
    const float a = raw[j - 1], b = raw[j], c = raw[j + 1];
    out.hz[j] = std::max(std::min(a, b), std::min(std::max(a, b), c));
  }
  return out;
}

std::vector<float> slow_part(std::span<const float> curve, std::uint64_t hop, float sample_rate) {
  const std::size_t n = curve.size();
  std::vector<float> out(n);
  if (n == 0) return out;
  const std::uint64_t h = std::max<std::uint64_t>(hop, 1);
  const auto r =
      static_cast<std::size_t>(static_cast<std::uint64_t>(std::floor(sample_rate * 0.18f)) / h / 2);
  std::vector<double> sum(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + curve[i];
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i >= r ? i - r : 0;
    const std::size_t hi = std::min(i + r, n - 1);
    out[i] = static_cast<float>((sum[hi + 1] - sum[lo]) / static_cast<double>(hi - lo + 1));
  }
  return out;
}

std::vector<SungNote> notes_from_pitch(const PitchTrack& track, float sample_rate) {
  std::vector<SungNote> notes;
  const std::uint64_t hop = std::max<std::uint64_t>(track.hop, 1);
  const std::size_t min_frames = std::max<std::size_t>(
      static_cast<std::size_t>(static_cast<std::uint64_t>(std::floor(sample_rate * 0.07f)) / hop), 3);
  std::size_t start = 0;
  std::vector<float> run;
  const auto close = [&] {
    const std::size_t n = run.size();
    if (n == 0 || n < min_frames) {
      run.clear();
      return;
    }
    const std::size_t t = std::min<std::size_t>(n / 6, 8);
    std::vector<float> middle(run.begin() + static_cast<std::ptrdiff_t>(t),
                              run.end() - static_cast<std::ptrdiff_t>(t));
    std::sort(middle.begin(), middle.end());
    SungNote note;
    note.sung_midi = middle[middle.size() / 2];
    const std::vector<float> smooth = slow_part(run, hop, sample_rate);
    const auto [lo, hi] = std::minmax_element(smooth.begin() + static_cast<std::ptrdiff_t>(t),
                                              smooth.end() - static_cast<std::ptrdiff_t>(t));
    note.drift_cents = std::max((*hi - *lo) * 100.0f, 0.0f);
    double sq = 0.0;
    for (std::size_t i = 0; i < n; ++i) sq += double(run[i] - smooth[i]) * (run[i] - smooth[i]);
    note.vibrato_cents = static_cast<float>(std::sqrt(sq / static_cast<double>(n)) * 100.0);
    note.midi = static_cast<std::int32_t>(std::round(note.sung_midi));
    note.cents_from_semitone = (note.sung_midi - static_cast<float>(note.midi)) * 100.0f;
    note.start_frame = start;
    note.end_frame = start + n;
    note.start = start * hop;
    note.end = (start + n) * hop;
    notes.push_back(note);
    run.clear();
  };
  for (std::size_t j = 0; j < track.hz.size(); ++j) {
    const float v = track.hz[j];
    if (!(v > 0.0f) || !std::isfinite(v)) {
      close();
      continue;
    }
    const float m = midi_of(v);
    if (!run.empty()) {
      const std::size_t k = std::min<std::size_t>(run.size(), 12);
      float mean = 0.0f;
      for (std::size_t i = run.size() - k; i < run.size(); ++i) mean += run[i];
      mean /= static_cast<float>(k);
      if (std::fabs(m - mean) < 0.8f) {
        run.push_back(m);
        continue;
      }
      close();
    }
    start = j;
    run.push_back(m);
  }
  close();
  return notes;
}

}  // namespace analysis
