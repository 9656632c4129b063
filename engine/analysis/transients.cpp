/*
 * Finds the starts of hits in two passes. The first turns each frame into one flux value and four
 * band energies, collected in a Readings; the second picks flux peaks that rise clearly in at
 * least one band and moves each back to the start of its attack. The passes are separate because
 * the second needs the loudest band of the whole signal, so all frames must be added, in time
 * order, before it runs. The first overload does both; the second takes finished readings.
 */
#include "engine/analysis/transients.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/analysis/numbers.h"
#include "engine/analysis/spectra.h"

namespace analysis::onset {

namespace {

constexpr std::size_t k_frame = 1024;
constexpr std::size_t k_hop = 256;
constexpr std::size_t k_bins = k_frame / 2;
constexpr std::size_t k_shortest = 3072;
constexpr float k_rise_ratio = 2.5f;

// Mean of band b over frames [from, to] (inclusive).
float band_mean(const std::vector<std::array<float, 4>>& bands, std::size_t b, std::size_t from,
                std::size_t to) {
  float s = 0.0f;
  for (std::size_t f = from; f <= to; ++f) s += bands[f][b];
  return s / static_cast<float>(to - from + 1);
}

// Compares frames i to i + 2 with frames i - 7 to i - 5. Those earlier frames end before frame i
// begins, so the attack has not leaked into them. Up to i = 4 there is no such frame, and a band
// above the floor is enough.
bool band_rises(const std::vector<std::array<float, 4>>& bands, std::size_t i, float floor) {
  const std::size_t n = bands.size();
  for (std::size_t b = 0; b < 4; ++b) {
    const float after = band_mean(bands, b, i, std::min(i + 2, n - 1));
    if (!(after > floor)) continue;
    if (i <= 4) {
      if (after > 0.0f) return true;
      continue;
    }
    const float before = band_mean(bands, b, i >= 7 ? i - 7 : 0, i - 5);
    if (after > k_rise_ratio * before) return true;
  }
  return false;
}

// Frame i's peak moved to the start of its attack: the steepest rise of the high-passed energy
// over W samples in the 1280 samples ending with frame i, then back to where that energy was
// still within 10 % of the rise above its local minimum.
std::uint64_t attack_start(std::span<const float> x, std::size_t i, std::size_t rise) {
  const std::size_t e_end = std::min(i * k_hop + k_frame, x.size());
  const std::size_t s = e_end > 1280 ? e_end - 1280 : 0;
  const std::size_t n = e_end - s;
  std::vector<float> e(n);
  float run = 0.0f;
  const auto d2 = [&](std::size_t m) {
    const float d = m == 0 ? 0.0f : x[m] - x[m - 1];
    return d * d;
  };
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t k = s + j;
    // e[j] is the energy of the last rise samples up to s + j, kept as a running sum. Rounding in
    // the subtraction can push it slightly below 0, hence the clamp.
    run += d2(k);
    if (j >= rise) run -= d2(k - rise);
    e[j] = std::max(run, 0.0f);
  }
  std::size_t best_j = 0;
  if (n > rise) {
    float best = 0.0f;
    for (std::size_t j = 0; j + rise < n; ++j) {
      const float r = e[j + rise] - e[j];
      if (r > best) {
        best = r;
        best_j = j;
      }
    }
  }
  // The base is the lowest energy in the 4 × rise samples before the steepest point, so a quieter
  // passage further back does not lower it.
  const std::size_t from = best_j >= 4 * rise ? best_j - 4 * rise : 0;
  const float base = *std::min_element(e.begin() + static_cast<std::ptrdiff_t>(from),
                                       e.begin() + static_cast<std::ptrdiff_t>(best_j) + 1);
  std::size_t j = best_j;
  if (best_j > 0) {
    const float top = e[std::min(best_j + rise, n - 1)];
    // With base 1 and top 11 the threshold is 2, and the position walks back until the energy is
    // at or below that.
    const float threshold = base + 0.1f * (top - base);
    while (j > 0 && e[j] > threshold) --j;
  }
  return s + j;
}

}  // namespace

Readings::Readings(std::size_t length, float peak, float sample_rate) {
  usable_ = length >= k_shortest && sample_rate > 0.0f && std::isfinite(sample_rate) && peak >= 0.000001f;
  if (!usable_) return;
  // Magnitudes against 256 × peak, the height a full-scale sinusoid at the input's peak reaches
  // under this window, log-compressed with factor 1000.
  gain_ = 1000.0f / (peak * 1024.0f * 0.25f);
  // Borders are given as frequency × 1024, so dividing by the rate gives the bin directly: 200,
  // 800 and 3200 Hz fall in bins 4, 17 and 68 at 48000 Hz. At low rates they are held at the last
  // bin.
  const auto bin = [&](float f_times_1024) {
    return std::min<std::size_t>(static_cast<std::size_t>(f_times_1024 / sample_rate), k_bins);
  };
  edges_ = {bin(204800.0f), bin(819200.0f), bin(3276800.0f)};
  const std::size_t frames = analysis::frame_count(length, k_frame, k_hop);
  flux_.reserve(frames);
  bands_.reserve(frames);
}

void Readings::add(float flux, const float* power) {
  if (!usable_) return;
  flux_.push_back(flux);
  // Both ends are included, so a border bin counts in the bands on either side of it.
  const std::array<std::pair<std::size_t, std::size_t>, 4> edges = {
      {{0, edges_[0]}, {edges_[0], edges_[1]}, {edges_[1], edges_[2]}, {edges_[2], k_bins}}};
  std::array<float, 4>& bands = bands_.emplace_back();
  for (std::size_t b = 0; b < 4; ++b) {
    float e = 0.0f;
    for (std::size_t k = edges[b].first; k <= edges[b].second; ++k) e += power[k];
    bands[b] = e;
    loudest_band_ = std::max(loudest_band_, e);
  }
}

std::vector<std::uint64_t> transients(std::span<const float> samples, float sample_rate, float sensitivity) {
  std::vector<float> clean;
  const std::span<const float> x = analysis::finite_samples(samples, clean);
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  // The log gain depends on the peak, so the whole signal is scanned before the first transform.
  // Halving the input doubles the gain, which keeps the flux the same at any usable level.
  Readings r(x.size(), peak, sample_rate);
  if (!r.usable()) return {};
  analysis::FrameSpectra spectra(k_frame);
  std::vector<float> prev(spectra.bins() + 4, 0.0f), cur(spectra.bins() + 4, 0.0f);
  const std::size_t frames = analysis::frame_count(x.size(), k_frame, k_hop);
  for (std::size_t f = 0; f < frames; ++f) {
    spectra.run(x.data() + f * k_hop);
    spectra.log_magnitude(r.log_gain(), cur.data());
    float flux = 0.0f;
    for (std::size_t k = 1; k <= k_bins; ++k) flux += std::max(0.0f, cur[k] - prev[k]);
    r.add(f == 0 ? 0.0f : flux, spectra.power());
    std::swap(prev, cur);
  }
  return transients(x, r, sample_rate, sensitivity);
}

// x must be the signal the readings were taken from, because frame i is looked up again at sample
// i × 256.
std::vector<std::uint64_t> transients(std::span<const float> x, const Readings& readings, float sample_rate,
                                      float sensitivity) {
  std::vector<std::uint64_t> out;
  if (!readings.usable_ || readings.flux_.size() < 3) return out;
  const std::vector<float>& flux = readings.flux_;
  const std::size_t n = flux.size();
  // Least distance between accepted peaks in frames: 2400 / 256 gives 9 at 48000 Hz.
  const std::size_t w = std::max<std::size_t>(1, static_cast<std::size_t>(0.05f * sample_rate) / k_hop);
  // 40 dB below the loudest band energy of any frame; weaker bands cannot confirm a peak.
  const float floor = 0.0001f * readings.loudest_band_;
  const float sens = std::isnan(sensitivity) ? 0.1f : std::max(sensitivity, 0.1f);
  const float d = 6.0f / sens;
  const std::size_t rise = std::max<std::size_t>(static_cast<std::size_t>(0.001f * sample_rate), 8);

  bool accepted = false;
  std::size_t last_frame = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::size_t lo = i >= 12 ? i - 12 : 0;
    const std::size_t hi = std::min(i + 12, n);
    // Summed in order in 32-bit, as every other step of the detector.
    float total = 0.0f;
    for (std::size_t j = lo; j < hi; ++j) total += flux[j];
    const float mean = total / static_cast<float>(hi - lo);
    // At sensitivity 1 d is 6, so a local mean of 4 asks for a flux above 12.
    if (!(flux[i] > d + 1.5f * mean)) continue;
    if (!(flux[i] >= flux[i - 1] && flux[i] > flux[i + 1])) continue;
    if (accepted && i - last_frame < w) continue;
    if (!band_rises(readings.bands_, i, floor)) continue;
    accepted = true;
    // Set before the position is known, so a peak dropped by the distance test below still blocks
    // the frames after it.
    last_frame = i;
    const std::uint64_t pos = attack_start(x, i, rise);
    // Moving peaks to their attacks can bring two of them together. Half the frame distance is
    // still required, 1152 samples at 48000 Hz, which also keeps the results strictly ascending.
    if (!out.empty() && pos <= out.back() + w * 128) continue;
    out.push_back(pos);
  }
  return out;
}

}  // namespace analysis::onset
