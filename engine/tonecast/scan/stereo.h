#pragma once
// The stereo picture of a mix: a parallel short-time transform of a stereo pair, the per-bin
// cells (|L|², |R|², Re(L·conj R)) of a whole song in an instrument's band, the source
// positions in it and the weights of a beam that passes one angle and cancels, per
// third-octave band, the strongest competing direction. Angles are radians from 0 (hard
// left) through π/4 (centre) to π/2 (hard right). Pure: nothing kept between calls.

#include <array>
#include <atomic>
#include <complex>
#include <cstddef>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace tonecast::stereo {

using Cell = std::array<float, 3>;
using Cov = std::array<double, 3>;

// Frame geometry shared by the stereo analyses: n = 2048 · max(1, round(rate / 48000)).
std::size_t fft_size(float rate) noexcept;
std::size_t frame_count(std::size_t length, std::size_t n, std::size_t hop) noexcept;
std::vector<float> hann(std::size_t n);

// Per frame j (in parallel, frames split in contiguous chunks over the workers), calls
// fn(j, left bins 0…n/2, right bins 0…n/2) of the Hann-windowed frame. Reads `cancel` before
// each frame; false when it stopped a worker (the frames it skipped were never handed out).
using FrameFn = std::function<void(std::size_t, const std::complex<float>*, const std::complex<float>*)>;
bool stft_map(std::span<const float> left, std::span<const float> right, std::size_t n, std::size_t hop,
              const std::atomic<bool>& cancel, const FrameFn& fn);

// The cells of bins lo … hi - 1 of one frame: the two channels' powers and their cross power.
std::vector<Cell> bin_cross_power(const std::complex<float>* l, const std::complex<float>* r, std::size_t lo,
                                  std::size_t hi);

struct Position {
  float angle = 0;
  float share = 0;
  float blocks = 0;
};

struct Field {
  std::vector<Cell> cells;  // frames × bins, frame-major
  std::vector<float> energy;
  std::size_t fft_len = 0;
  std::size_t hop = 0;
  std::size_t lo = 0;
  std::size_t bins = 0;
  std::size_t low_cut = 0;
  std::size_t frames = 0;
  float rate = 0;
  // False when the cancel flag stopped the analysis: the field is then partial.
  bool complete = true;

  static Field analyse(std::span<const float> left, std::span<const float> right, bool bass,
                       const std::atomic<bool>& cancel, float rate);
  // Cell sums of frames [first, min(end, frames)), one triple per stored bin.
  std::vector<Cov> cov(std::size_t first, std::size_t end) const;
};

// a[offset + i] / max(b[offset + i], 0.001) for i in [from, to): an overlap-add sum over its
// window weights, the weights floored so that the unwindowed ends stay finite.
std::vector<float> floored_ratio(std::span<const float> a, std::span<const float> b, std::size_t offset,
                                 std::size_t from, std::size_t to);
// (a[i] + b[i]) × 0.5 for i in [from, to): two channels as one.
std::vector<float> mean_of_two(std::span<const float> a, std::span<const float> b, std::size_t from,
                               std::size_t to);

// Up to five positions plus the hard-left and hard-right side parts; never empty.
std::vector<Position> positions(const Field& field);

// The 41 position shares smoothed 1-2-1 over indices [from, to) of 0 … 41: per index i,
// 0.25 × v[max(i - 1, 0)] + 0.5 × v[i] + 0.25 × v[min(i + 1, 40)] (the ends weigh their own
// value 0.75).
std::vector<float> smooth41(std::span<const float, 41> v, std::size_t from, std::size_t to);

namespace positions_detail {
std::vector<std::size_t> peak_candidates(const std::array<float, 41>& s, float h,
                                         const std::array<float, 41>& count);
// One position per kept step, in order: the angle of the centroid of the smoothed shares `s`
// over the step and its two neighbours, the sum of the mean shares two steps either side, and
// the step's block count.
std::vector<Position> peak_positions(std::span<const std::size_t> kept, const std::array<float, 41>& s,
                                     const std::array<float, 41>& mean, const std::array<float, 41>& count);
}  // namespace positions_detail

struct Weights {
  std::vector<std::pair<float, float>> bins;   // (wL, wR) per bin
  std::vector<std::pair<float, float>> nulls;  // (centre Hz, null position -1 … +1) per band
};

// `cov`: one triple per bin for bins lo … lo + count - 1; `bin_hz` the bin width.
Weights weights(std::span<const Cov> cov, std::size_t lo, float bin_hz, float angle);

}  // namespace tonecast::stereo
