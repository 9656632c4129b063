#include "engine/process/denoise.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/analysis/fft.h"

namespace process {

namespace {

constexpr std::size_t k_frame = 2048;
constexpr std::size_t k_hop = 512;
constexpr std::size_t k_bins = k_frame / 2 + 1;
constexpr std::size_t k_min_length = 8192;
constexpr std::size_t k_min_frames = 8;
constexpr std::size_t k_min_noise_frames = 4;
// A windowed frame below this sum of squares (about -120 dBFS) is digital silence, which says
// nothing about the noise.
constexpr double k_silent_energy = 1e-9;
constexpr double k_floor_energy = 1e-12;

double percentile10_block_energy(const std::vector<float>& x) {
  std::vector<double> energy;
  for (std::size_t at = 0; at + k_frame <= x.size(); at += k_frame) {
    double e = 0;
    for (std::size_t i = at; i < at + k_frame; ++i) e += double(x[i]) * x[i];
    energy.push_back(e);
  }
  if (energy.empty()) return k_floor_energy;
  const std::size_t k = energy.size() / 10;
  std::nth_element(energy.begin(), energy.begin() + static_cast<std::ptrdiff_t>(k), energy.end());
  return std::max(energy[k], k_floor_energy);
}

// Frame `k` of a signal framed from -(frame - hop), so that every sample lies under four
// windows; samples outside the signal read as 0.
std::ptrdiff_t frame_start(std::size_t k) {
  return static_cast<std::ptrdiff_t>(k * k_hop) - static_cast<std::ptrdiff_t>(k_frame - k_hop);
}

}  // namespace

Denoised denoise(const std::vector<std::vector<float>>& channels, float amount) {
  Denoised out{channels, 0.0};
  if (channels.empty() || channels.front().size() < k_min_length) return out;
  const float a = std::clamp(std::isfinite(amount) ? amount : 0.0f, 0.0f, 1.0f);
  const std::size_t n = channels.front().size();

  std::vector<float> window = analysis::periodic_hann(k_frame);
  for (float& w : window) w = std::sqrt(w);
  analysis::RealFft fft(k_frame);
  analysis::RealVec frame(k_frame);
  analysis::CplxVec bins(k_bins);

  // The noise spectrum: the mean magnitude of the quietest tenth of the whole frames of the mix.
  std::vector<float> mono(n, 0.0f);
  for (const auto& ch : channels) {
    for (std::size_t i = 0; i < n && i < ch.size(); ++i) mono[i] += ch[i];
  }
  for (float& v : mono) v /= static_cast<float>(channels.size());
  std::vector<std::pair<double, std::size_t>> sounding;  // (energy, first sample)
  for (std::size_t at = 0; at + k_frame <= n; at += k_hop) {
    double e = 0;
    for (std::size_t i = 0; i < k_frame; ++i) {
      const double v = double(mono[at + i]) * window[i];
      e += v * v;
    }
    if (e > k_silent_energy) sounding.emplace_back(e, at);
  }
  if (sounding.size() < k_min_frames) return out;
  const std::size_t quiet = std::min(sounding.size(), std::max(sounding.size() / 10, k_min_noise_frames));
  std::partial_sort(sounding.begin(), sounding.begin() + static_cast<std::ptrdiff_t>(quiet), sounding.end());
  std::vector<double> noise(k_bins, 0.0);
  for (std::size_t q = 0; q < quiet; ++q) {
    const std::size_t at = sounding[q].second;
    for (std::size_t i = 0; i < k_frame; ++i) frame[i] = mono[at + i] * window[i];
    fft.forward(frame.data(), bins.data());
    for (std::size_t b = 0; b < k_bins; ++b) noise[b] += std::abs(bins[b]);
  }
  const double over = 1.0 + 2.5 * a;
  for (double& m : noise) m = m / static_cast<double>(quiet) * over;
  const double floor_gain = std::pow(10.0, -(6.0 + 24.0 * a) / 20.0);

  // Every channel through the same subtraction, overlap-added under the same window.
  std::vector<double> gain(k_bins);
  std::vector<double> sum(n);
  std::vector<double> norm(n);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::vector<float>& x = channels[c];
    const std::size_t len = x.size();
    std::fill(gain.begin(), gain.end(), 1.0);
    sum.assign(len, 0.0);
    norm.assign(len, 0.0);
    for (std::size_t k = 0; frame_start(k) < static_cast<std::ptrdiff_t>(len); ++k) {
      const std::ptrdiff_t at = frame_start(k);
      for (std::size_t i = 0; i < k_frame; ++i) {
        const std::ptrdiff_t j = at + static_cast<std::ptrdiff_t>(i);
        frame[i] = j >= 0 && j < static_cast<std::ptrdiff_t>(len) ? x[static_cast<std::size_t>(j)] * window[i]
                                                                  : 0.0f;
      }
      fft.forward(frame.data(), bins.data());
      for (std::size_t b = 0; b < k_bins; ++b) {
        const double mag = std::abs(bins[b]);
        double g = 0.0;
        if (mag > 1e-12) g = std::sqrt(std::max(mag * mag - noise[b] * noise[b], 0.0)) / mag;
        g = std::max(g, floor_gain);
        gain[b] = 0.4 * g + 0.6 * gain[b];
        bins[b] *= static_cast<float>(gain[b]);
      }
      fft.backward(bins.data(), frame.data());
      for (std::size_t i = 0; i < k_frame; ++i) {
        const std::ptrdiff_t j = at + static_cast<std::ptrdiff_t>(i);
        if (j < 0 || j >= static_cast<std::ptrdiff_t>(len)) continue;
        const auto u = static_cast<std::size_t>(j);
        sum[u] += double(frame[i]) / double(k_frame) * window[i];
        norm[u] += double(window[i]) * window[i];
      }
    }
    std::vector<float>& y = out.channels[c];
    for (std::size_t i = 0; i < len; ++i) y[i] = norm[i] > 1e-9 ? static_cast<float>(sum[i] / norm[i]) : 0.0f;
  }

  const double before = percentile10_block_energy(channels.front());
  const double after = percentile10_block_energy(out.channels.front());
  out.reduction_db = std::max(10.0 * std::log10(before / after), 0.0);
  return out;
}

}  // namespace process
