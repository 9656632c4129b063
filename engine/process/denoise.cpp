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
// A frame whose spectrum sums to this or less (squared magnitudes) is digital silence, which
// says nothing about the noise.
constexpr double k_silent_energy = 1e-9;
constexpr double k_floor_magnitude = 1e-12;
// Where the summed squared windows are this small or smaller, the input sample is kept.
constexpr double k_least_window_sum = 0.001;
constexpr double k_floor_energy = 1e-12;

// The 10th percentile of the mean squares of the 2048-sample blocks of `x` (the last block may
// be shorter), over the blocks that are not digital silence.
double percentile10_block_energy(const std::vector<float>& x) {
  std::vector<double> energy;
  for (std::size_t at = 0; at < x.size(); at += k_frame) {
    const std::size_t end = std::min(at + k_frame, x.size());
    double e = 0;
    for (std::size_t i = at; i < end; ++i) e += double(x[i]) * x[i];
    e /= static_cast<double>(end - at);
    if (e > k_floor_energy) energy.push_back(e);
  }
  if (energy.empty()) return k_floor_energy;
  std::sort(energy.begin(), energy.end());
  return energy.size() == 1 ? energy[0] : energy[energy.size() / 10];
}

}  // namespace

Denoised denoise(const std::vector<std::vector<float>>& channels, float amount) {
  Denoised out{channels, 0.0f};
  if (channels.empty() || channels.front().size() < k_min_length) return out;
  const std::size_t len = channels.front().size();
  const std::size_t frames = (len - k_frame) / k_hop + 1;  // whole frames only

  std::vector<float> window = analysis::periodic_hann(k_frame);
  for (float& w : window) w = std::sqrt(w);
  analysis::RealFft fft(k_frame);
  analysis::RealVec frame(k_frame);
  analysis::CplxVec bins(k_bins);
  // Sample `t` of a channel; a channel shorter than the first reads as 0 past its end.
  const auto sample = [](const std::vector<float>& x, std::size_t t) { return t < x.size() ? x[t] : 0.0f; };

  std::vector<float> mono(len, 0.0f);
  for (const auto& ch : channels) {
    for (std::size_t t = 0; t < len; ++t) mono[t] += sample(ch, t);
  }
  for (float& v : mono) v /= static_cast<float>(channels.size());

  // The spectral energy of every frame of the mix; the silent ones are left out.
  const auto analyse = [&](std::size_t f) {
    for (std::size_t k = 0; k < k_frame; ++k) frame[k] = mono[f * k_hop + k] * window[k];
    fft.forward(frame.data(), bins.data());
  };
  std::vector<std::pair<double, std::size_t>> sounding;  // (energy, frame)
  for (std::size_t f = 0; f < frames; ++f) {
    analyse(f);
    double e = 0;
    for (std::size_t j = 0; j < k_bins; ++j) {
      const double mag = std::hypot(bins[j].real(), bins[j].imag());
      e += mag * mag;
    }
    sounding.emplace_back(e, f);
  }
  std::stable_sort(sounding.begin(), sounding.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::erase_if(sounding, [](const auto& s) { return !(s.first > k_silent_energy); });
  if (sounding.size() < k_min_frames) return out;

  // The noise spectrum: the mean magnitude of the quietest tenth (at least 4) of those frames,
  // transformed again rather than kept from above so that a long clip holds one spectrum.
  const std::size_t quiet = std::max(sounding.size() / 10, k_min_noise_frames);
  std::vector<double> profile(k_bins, 0.0);
  for (std::size_t q = 0; q < quiet; ++q) {
    analyse(sounding[q].second);
    for (std::size_t j = 0; j < k_bins; ++j) profile[j] += std::hypot(bins[j].real(), bins[j].imag());
  }
  for (double& p : profile) p /= static_cast<double>(quiet);

  const double a = std::clamp(std::isfinite(amount) ? amount : 0.0f, 0.0f, 1.0f);
  const double over = 1.0 + 2.5 * a;
  const double floor_gain = std::pow(10.0, -(6.0 + 24.0 * a) / 20.0);

  // Every channel through the same subtraction with its own gains, overlap-added under the
  // same window.
  std::vector<double> smooth(k_bins);
  std::vector<double> sum(len);
  std::vector<double> wsum(len);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    const std::vector<float>& x = channels[c];
    std::fill(smooth.begin(), smooth.end(), 1.0);
    std::fill(sum.begin(), sum.end(), 0.0);
    std::fill(wsum.begin(), wsum.end(), 0.0);
    for (std::size_t f = 0; f < frames; ++f) {
      const std::size_t at = f * k_hop;
      for (std::size_t k = 0; k < k_frame; ++k) frame[k] = sample(x, at + k) * window[k];
      fft.forward(frame.data(), bins.data());
      for (std::size_t j = 0; j < k_bins; ++j) {
        const double mag = std::hypot(bins[j].real(), bins[j].imag());
        const double noise = profile[j] * over;
        double g = 0.0;
        if (mag > k_floor_magnitude) g = std::sqrt(std::max(mag * mag - noise * noise, 0.0)) / mag;
        g = std::max(g, floor_gain);
        smooth[j] = 0.6 * smooth[j] + 0.4 * g;
        bins[j] *= static_cast<float>(smooth[j]);
      }
      fft.backward(bins.data(), frame.data());
      for (std::size_t k = 0; k < k_frame; ++k) {
        sum[at + k] += double(frame[k]) / double(k_frame) * window[k];
        wsum[at + k] += double(window[k]) * window[k];
      }
    }
    std::vector<float>& y = out.channels[c];
    y.resize(len);
    for (std::size_t t = 0; t < len; ++t) {
      y[t] = wsum[t] > k_least_window_sum ? static_cast<float>(sum[t] / wsum[t]) : sample(x, t);
    }
  }

  const double before = percentile10_block_energy(channels.front());
  const double after = std::max(percentile10_block_energy(out.channels.front()), k_floor_energy);
  out.reduction_db = static_cast<float>(std::max(10.0 * std::log10(before / after), 0.0));
  return out;
}

}  // namespace process
