#include "engine/analysis/transients.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/analysis/fft.h"
#include "engine/analysis/numbers.h"

namespace stretch::onset {

namespace {

constexpr std::size_t k_frame = 1024;
constexpr std::size_t k_hop = 256;
constexpr std::size_t k_bins = k_frame / 2;
constexpr std::size_t k_shortest = 3072;
constexpr float k_rise_ratio = 2.5f;

struct Curves {
  std::vector<float> flux;                  // one per frame
  std::vector<std::array<float, 4>> bands;  // raw band energies per frame
  float loudest_band = 0.0f;
};

Curves analyse(std::span<const float> x, float peak, float sample_rate) {
  Curves c;
  const std::size_t frames = 1 + (x.size() - k_frame) / k_hop;
  c.flux.resize(frames);
  c.bands.resize(frames);
  analysis::Fft fft(k_frame);
  std::array<float, k_frame> w{};
  for (std::size_t i = 0; i < k_frame; ++i) {
    w[i] =
        0.5f - 0.5f * std::cos((static_cast<float>(i) * 2.0f * std::numbers::pi_v<float>)*(1.0f / 1024.0f));
  }
  // Magnitudes against 256 × peak, the height a full-scale sinusoid at the input's peak reaches
  // under this window, log-compressed with factor 1000.
  const float g = 1000.0f / (peak * 1024.0f * 0.25f);
  const auto bin = [&](float f_times_1024) {
    return std::min<std::size_t>(static_cast<std::size_t>(f_times_1024 / sample_rate), k_bins);
  };
  const std::size_t b200 = bin(204800.0f), b800 = bin(819200.0f), b3200 = bin(3276800.0f);
  const std::array<std::pair<std::size_t, std::size_t>, 4> edges = {
      {{0, b200}, {b200, b800}, {b800, b3200}, {b3200, k_bins}}};
  std::vector<float> prev(k_bins + 1, 0.0f), cur(k_bins + 1, 0.0f), power(k_bins + 1, 0.0f);
  float* buf = fft.data();
  for (std::size_t f = 0; f < frames; ++f) {
    const float* in = x.data() + f * k_hop;
    for (std::size_t i = 0; i < k_frame; ++i) {
      buf[2 * i] = in[i] * w[i];
      buf[2 * i + 1] = 0.0f;
    }
    fft.run();
    float flux = 0.0f;
    for (std::size_t k = 0; k <= k_bins; ++k) {
      const float re = buf[2 * k], im = buf[2 * k + 1];
      power[k] = re * re + im * im;
      if (k == 0) continue;
      cur[k] = std::log1p(g * std::hypot(re, im));
      flux += std::max(0.0f, cur[k] - prev[k]);
    }
    c.flux[f] = f == 0 ? 0.0f : flux;
    for (std::size_t b = 0; b < 4; ++b) {
      float e = 0.0f;
      for (std::size_t k = edges[b].first; k <= edges[b].second; ++k) e += power[k];
      c.bands[f][b] = e;
      c.loudest_band = std::max(c.loudest_band, e);
    }
    std::swap(prev, cur);
  }
  return c;
}

// Mean of band b over frames [from, to] (inclusive).
float band_mean(const Curves& c, std::size_t b, std::size_t from, std::size_t to) {
  float s = 0.0f;
  for (std::size_t f = from; f <= to; ++f) s += c.bands[f][b];
  return s / static_cast<float>(to - from + 1);
}

bool band_rises(const Curves& c, std::size_t i, float floor) {
  const std::size_t n = c.flux.size();
  for (std::size_t b = 0; b < 4; ++b) {
    const float after = band_mean(c, b, i, std::min(i + 2, n - 1));
    if (!(after > floor)) continue;
    if (i <= 4) {
      if (after > 0.0f) return true;
      continue;
    }
    const float before = band_mean(c, b, i >= 7 ? i - 7 : 0, i - 5);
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
  const std::size_t from = best_j >= 4 * rise ? best_j - 4 * rise : 0;
  const float base = *std::min_element(e.begin() + static_cast<std::ptrdiff_t>(from),
                                       e.begin() + static_cast<std::ptrdiff_t>(best_j) + 1);
  std::size_t j = best_j;
  if (best_j > 0) {
    const float top = e[std::min(best_j + rise, n - 1)];
    const float threshold = base + 0.1f * (top - base);
    while (j > 0 && e[j] > threshold) --j;
  }
  return s + j;
}

}  // namespace

std::vector<std::uint64_t> transients(std::span<const float> samples, float sample_rate, float sensitivity) {
  std::vector<std::uint64_t> out;
  if (samples.size() < k_shortest || !(sample_rate > 0.0f) || !std::isfinite(sample_rate)) return out;
  std::vector<float> clean;
  const std::span<const float> x = analysis::finite_samples(samples, clean);
  float peak = 0.0f;
  for (float v : x) peak = std::max(peak, std::fabs(v));
  if (peak < 0.000001f) return out;

  const Curves c = analyse(x, peak, sample_rate);
  const std::size_t n = c.flux.size();
  const std::size_t w = std::max<std::size_t>(1, static_cast<std::size_t>(0.05f * sample_rate) / k_hop);
  const float floor = 0.0001f * c.loudest_band;
  const float sens = std::isnan(sensitivity) ? 0.1f : std::max(sensitivity, 0.1f);
  const float d = 6.0f / sens;
  const std::size_t rise = std::max<std::size_t>(static_cast<std::size_t>(0.001f * sample_rate), 8);

  std::vector<double> sum(n + 1, 0.0);
  for (std::size_t j = 0; j < n; ++j) sum[j + 1] = sum[j] + c.flux[j];
  bool accepted = false;
  std::size_t last_frame = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const std::size_t lo = i >= 12 ? i - 12 : 0;
    const std::size_t hi = std::min(i + 12, n);
    const float mean = static_cast<float>((sum[hi] - sum[lo]) / static_cast<double>(hi - lo));
    if (!(c.flux[i] > d + 1.5f * mean)) continue;
    if (!(c.flux[i] >= c.flux[i - 1] && c.flux[i] > c.flux[i + 1])) continue;
    if (accepted && i - last_frame < w) continue;
    if (!band_rises(c, i, floor)) continue;
    accepted = true;
    last_frame = i;
    const std::uint64_t pos = attack_start(x, i, rise);
    if (!out.empty() && pos <= out.back() + w * 128) continue;
    out.push_back(pos);
  }
  return out;
}

}  // namespace stretch::onset
