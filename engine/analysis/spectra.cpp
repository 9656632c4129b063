/*
 * Cuts a signal into Hann-windowed frames, transforms each, and either stores the magnitudes
 * (stft) or reduces them to onset positions (onsets). Both go through FrameSpectra, whose buffers
 * are overwritten by each run(), so a frame has to be used or copied before the next one. onsets
 * works in two stages: spectral flux picks the frame, then the samples themselves give the finer
 * position.
 */
#include "engine/analysis/spectra.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/analysis/numbers.h"
#include "engine/dsp/vector_math.h"
#include "engine/util/job_stop.h"

namespace analysis {

namespace {

constexpr std::size_t k_onset_window = 1024;
constexpr std::size_t k_onset_hop = 256;
constexpr std::size_t k_onset_bins = k_onset_window / 2;

// Onset strength o[j] of every 1024/256 frame: the positive log-magnitude flux against the
// previous frame, bins 1 … 512.
std::vector<float> onset_strength(std::span<const float> x) {
  const std::size_t frames = frame_count(x.size(), k_onset_window, k_onset_hop);
  std::vector<float> o(frames, 0.0f);
  if (frames == 0) return o;
  FrameSpectra spectra(k_onset_window);
  std::vector<float> prev(spectra.bins() + 4, 0.0f);
  std::vector<float> cur(spectra.bins() + 4, 0.0f);
  for (std::size_t f = 0; f < frames; ++f) {
    spectra.run(x.data() + f * k_onset_hop);
    spectra.log_magnitude(100.0f, cur.data());
    float flux = 0.0f;
    for (std::size_t k = 1; k <= k_onset_bins; ++k) flux += std::max(0.0f, cur[k] - prev[k]);
    // Frame 0 has only the zero-filled prev to compare with, so its whole spectrum would read as a
    // rise; its flux is set to 0 instead.
    o[f] = f == 0 ? 0.0f : flux;
    std::swap(prev, cur);
  }
  return o;
}

// The first sample of the 32-sample chunk with the steepest rise of first-difference energy
// in the 1280 samples that end with frame k.
std::uint64_t refine_onset(std::span<const float> x, std::size_t k) {
  const std::size_t end = std::min(k * k_onset_hop + k_onset_window, x.size());
  // The 1280 samples are the frame itself and the hop before it. start is at least 1 because the
  // difference below reads x[i - 1].
  const std::size_t start = end > 1281 ? end - 1280 : 1;
  std::size_t pos = start;
  float prev = 0.0f;
  float best = 0.0f;
  for (std::size_t c = start; c + 32 <= end; c += 32) {
    float e = 0.0f;
    for (std::size_t i = c; i < c + 32; ++i) {
      const float d = x[i] - x[i - 1];
      e += d * d;
    }
    // The first chunk is compared with 0, so all its energy counts as rise. The strict test keeps
    // the earliest of equal rises; without any rise pos stays at start.
    if (e - prev > best) {
      best = e - prev;
      pos = c;
    }
    prev = e;
  }
  return pos;
}

}  // namespace

std::size_t frame_count(std::size_t length, std::size_t window, std::size_t hop) {
  return length < window || window == 0 || hop == 0 ? 0 : (length - window) / hop + 1;
}

namespace {
constexpr std::size_t k_lanes = 4;  // floats per vector
// Rounds up to whole vectors: the 513 bins of a 1024 window take 516 floats, so the vector square
// root in run() can pass bins_ and still stay inside the buffers.
std::size_t padded(std::size_t n) { return (n + k_lanes - 1) / k_lanes * k_lanes; }
}  // namespace

FrameSpectra::FrameSpectra(std::size_t window)
    : window_(window < 1 ? 1 : window),
      bins_(window_ / 2 + 1),
      fft_(window_ < 2 ? 2 : window_),
      hann_(periodic_hann(window_)),
      power_(padded(bins_), 0.0f),
      magnitude_(padded(bins_), 0.0f) {}

void FrameSpectra::run(const float* in) noexcept {
  float* s = fft_.samples();
  for (std::size_t i = 0; i < window_; ++i) s[i] = in[i] * hann_[i];
  for (std::size_t i = window_; i < fft_.size(); ++i) s[i] = 0.0f;  // a one-sample window
  fft_.forward();
  const float* b = fft_.bins();
  for (std::size_t k = 0; k < bins_; ++k) power_[k] = b[2 * k] * b[2 * k] + b[2 * k + 1] * b[2 * k + 1];
  for (std::size_t k = 0; k < bins_; k += k_lanes)
    dsp::vec::store(magnitude_.data() + k, dsp::vec::sqrt(dsp::vec::load(power_.data() + k)));
  // Samples far beyond full scale overflow the square of a bin that itself fits: such a bin
  // takes its magnitude without the square.
  for (std::size_t k = 0; k < bins_; ++k)
    if (power_[k] > std::numeric_limits<float>::max()) magnitude_[k] = std::hypot(b[2 * k], b[2 * k + 1]);
}

void FrameSpectra::log_magnitude(float gain, float* out) const noexcept {
  std::size_t k = 0;
  // out needs room for bins() values only: bins that do not fill a last vector are written one by
  // one.
  for (; k + k_lanes <= bins_; k += k_lanes)
    dsp::vec::store(out + k, dsp::vec::log1p(gain * dsp::vec::load(magnitude_.data() + k)));
  for (; k < bins_; ++k) out[k] = dsp::vec::log1p(gain * magnitude_[k]);
}

Spectra stft(std::span<const float> samples, std::size_t window, std::size_t hop) {
  Spectra out;
  out.window = window;
  out.hop = hop;
  // Only the framing uses 1; out.hop keeps the 0 it was given.
  if (hop == 0) hop = 1;
  const std::size_t frames = frame_count(samples.size(), window, hop);
  if (frames == 0) return out;
  std::vector<float> clean;
  const std::span<const float> x = finite_samples(samples, clean);
  FrameSpectra spectra(window);
  out.frames.reserve(frames);
  // A stop request keeps the frames done so far, so the result can be shorter than frames.
  for (std::size_t f = 0; f < frames && !util::stop_requested(); ++f) {
    spectra.run(x.data() + f * hop);
    out.frames.emplace_back(spectra.magnitude(), spectra.magnitude() + spectra.bins());
  }
  return out;
}

std::vector<std::uint64_t> onsets(std::span<const float> samples, float sample_rate, float sensitivity) {
  std::vector<std::uint64_t> out;
  std::vector<float> clean;
  const std::span<const float> x = finite_samples(samples, clean);
  std::vector<float> o = onset_strength(x);
  const std::size_t n = o.size();
  if (n < 4) return out;
  // The strongest frame reads 1; the floor keeps silence finite (and without onsets).
  const float top = std::max(*std::max_element(o.begin(), o.end()), 1e-6f);
  for (float& v : o) v /= top;
  // Running sums make every 24-frame local mean one subtraction.
  std::vector<double> sum(n + 1, 0.0);
  for (std::size_t j = 0; j < n; ++j) sum[j + 1] = sum[j] + o[j];
  const float rate = std::isfinite(sample_rate) && sample_rate > 0.0f ? sample_rate : 0.0f;
  // The least distance between onsets in frames: at 48000 Hz, 2880 samples make 11. An unusable
  // rate gives 1.
  const std::size_t gap =
      std::max<std::size_t>(static_cast<std::size_t>(std::floor(0.06f * rate)) / k_onset_hop, 1);
  const float sens = std::isfinite(sensitivity) ? std::max(sensitivity, 0.1f) : 0.1f;
  // A share of the strongest frame, since the flux now peaks at 1: 0.04 at sensitivity 1, 0.4 at
  // the lowest sensitivity.
  const float delta = 0.04f / sens;
  bool any = false;
  std::size_t last = 0;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    // Frames k - 12 to k + 11, cut short at both ends of the signal, hence the divisor hi - lo.
    const std::size_t lo = k >= 12 ? k - 12 : 0;
    const std::size_t hi = std::min(k + 12, n);
    const float mean = static_cast<float>((sum[hi] - sum[lo]) / static_cast<double>(hi - lo));
    // At sensitivity 1 and a local mean of 0.1 the flux must exceed 0.19. On a plateau only the
    // last frame can pass, as it may equal its left neighbour but not its right one.
    if (!(o[k] > delta + 1.5f * mean && o[k] >= o[k - 1] && o[k] > o[k + 1])) continue;
    // Inside the gap the earlier peak wins, even when the later one is stronger.
    if (any && k - last < gap) continue;
    any = true;
    last = k;
    out.push_back(refine_onset(x, k));
  }
  return out;
}

}  // namespace analysis
