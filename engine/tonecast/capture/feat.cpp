/*
 * Boils a recording down to level, crest, envelope and octave-band statistics, and measures how
 * far two such sets lie apart. Playing is picked out first: features takes levels over short
 * windows, gates them against the loud ones, and lets the windows that pass decide which
 * spectrogram frames count. Those frames are averaged through the 60 band filters into the
 * envelope and split into octave bands for dynamics and density.
 */
#include "engine/tonecast/capture/feat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fft.h"

namespace tonecast::feat {
namespace {

// The floor of 1e-20 turns zero power into -200 dB instead of minus infinity, so differences
// between silent levels stay finite.
float power_db(double p) { return float(10 * std::log10(std::max(p, 1e-20))); }

}  // namespace

// Centres lie at 25 Hz × 2^(b/6), six to the octave. Each filter is a triangle in log frequency, 1
// at its centre and 0 at the two neighbouring centres.
std::vector<BandFilter> band_filters(float h, std::size_t n) {
  std::vector<BandFilter> out(60);
  const std::size_t half = n / 2;
  for (std::size_t b = 0; b < 60; ++b) {
    const float f = 25.0f * std::exp2(float(b) / 6.0f);
    BandFilter& band = out[b];
    const auto lo = static_cast<std::int64_t>(std::ceil(f * 0.8908987f / h));
    const auto hi =
        std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(f * 1.122462f / h)), std::int64_t(half));
    for (std::int64_t k = std::max<std::int64_t>(lo, 1); k <= hi; ++k) {
      const float w = std::max(1.0f - 6.0f * std::fabs(std::log2(float(k) * h / f)), 0.0f);
      if (w > 0) band.push_back({std::uint32_t(k), w});
    }
    // At the low end a triangle can fall between bins. With h = 11.72 and b = 1 the centre is
    // 28.06 Hz or 2.39 bins, no bin lies inside, and bins 2 and 3 get weights 0.61 and 0.39.
    if (band.empty()) {
      // Stopping at half - 1 keeps m + 1 within the n/2 + 1 powers of a frame.
      const float x = std::min(f / h, float(half) - 1.0f);
      const auto m = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(x)), 1);
      const float phi = std::clamp(x - float(m), 0.0f, 1.0f);
      band.push_back({std::uint32_t(m), 1 - phi});
      band.push_back({std::uint32_t(m + 1), phi});
    }
    float sum = 0;
    for (const auto& pair : band) sum += pair.second;
    for (auto& pair : band) pair.second /= std::max(sum, 1e-9f);
  }
  return out;
}

float pct(std::span<const float> values, float q) {
  if (values.empty()) return 0;
  std::vector<float> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const auto at = static_cast<std::size_t>(std::round(double(sorted.size() - 1) * q));
  return sorted[std::min(at, sorted.size() - 1)];
}

std::vector<std::vector<float>> stft_power(std::span<const float> x, std::size_t n, std::size_t hop) {
  std::vector<std::vector<float>> out;
  if (n == 0 || x.size() < n || hop == 0) return out;
  std::vector<float> window(n);
  for (std::size_t i = 0; i < n; ++i)
    window[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * float(i) / float(n));
  dsp::Fft fft(n);
  for (std::size_t start = 0; start + n <= x.size(); start += hop) {
    std::complex<float>* buf = fft.cdata();
    for (std::size_t i = 0; i < n; ++i) buf[i] = {x[start + i] * window[i], 0.0f};
    fft.run();
    std::vector<float>& p = out.emplace_back(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) p[k] = std::norm(buf[k]);
  }
  return out;
}

Features features(std::span<const float> x, bool bass, std::optional<std::span<const std::uint8_t>> mask,
                  float rate) {
  Features f;
  // Windows keep about the same length in time at higher rates: 96000 gives s = 2, while 44100
  // rounds to 1.
  const std::size_t s = std::max<std::size_t>(1, static_cast<std::size_t>(std::round(rate / 48000.0f)));
  const std::size_t win = 1024 * s, step = 512 * s;
  std::vector<float> levels, crests;
  for (std::size_t start = 0; start + win <= x.size(); start += step) {
    double sum = 0;
    float peak = 0;
    for (std::size_t i = 0; i < win; ++i) {
      sum += double(x[start + i]) * x[start + i];
      peak = std::max(peak, std::fabs(x[start + i]));
    }
    const float level = power_db(sum / double(win));
    levels.push_back(level);
    crests.push_back(power_db(double(peak) * peak) - level);
  }
  const auto allowed = [&](std::size_t w) { return !mask || (w < mask->size() && (*mask)[w] != 0); };
  std::vector<float> allowed_levels;
  for (std::size_t w = 0; w < levels.size(); ++w)
    if (allowed(w)) allowed_levels.push_back(levels[w]);
  // The gate follows the loud playing of this recording: a 95th percentile of -18 dB lets windows
  // above -48 dB through.
  const float gate = pct(allowed_levels, 0.95f) - 30.0f;
  std::vector<bool> valid(levels.size(), false);
  std::vector<float> valid_levels, valid_crests;
  double power_sum = 0;
  for (std::size_t w = 0; w < levels.size(); ++w) {
    if (!allowed(w) || !(levels[w] > gate)) continue;
    valid[w] = true;
    valid_levels.push_back(levels[w]);
    valid_crests.push_back(crests[w]);
    power_sum += std::pow(10.0, double(levels[w]) / 10);
  }
  const float p10 = pct(valid_levels, 0.10f), p50 = pct(valid_levels, 0.5f), p95 = pct(valid_levels, 0.95f);
  f.level_top = p95 - p50;
  f.level_floor = p50 - p10;
  f.level_db = power_db(power_sum / double(std::max<std::size_t>(valid_levels.size(), 1)));
  f.crest = pct(valid_crests, 0.5f);
  f.seconds = float(valid_levels.size()) * float(step) / rate;

  const std::size_t n = 4096 * s;
  const auto spec = stft_power(x, n, 1024 * s);
  std::vector<bool> frame_ok(spec.size());
  for (std::size_t fr = 0; fr < spec.size(); ++fr) {
    // Frame fr starts together with level window 2 fr, since its hop is two level steps. It counts
    // when either of the next two windows, both inside its first half, passed the gate.
    const std::size_t a = 2 * fr + 1, b = 2 * fr + 2;
    frame_ok[fr] = (a < valid.size() && valid[a]) || (b < valid.size() && valid[b]);
  }
  const float bw = rate / float(n);
  const auto filters = band_filters(bw, n);
  std::array<double, 60> acc{};
  std::size_t counted = 0;
  for (std::size_t fr = 0; fr < spec.size(); ++fr) {
    if (!frame_ok[fr]) continue;
    ++counted;
    for (std::size_t b = 0; b < 60; ++b)
      for (const auto& [bin, w] : filters[b]) acc[b] += double(w) * spec[fr][bin];
  }
  for (std::size_t b = 0; b < 60; ++b)
    f.envelope[b] = counted == 0 ? -200.0f : power_db(acc[b] / double(counted));

  const float base = bass ? 40.0f : 80.0f;
  for (std::size_t b = 0; b < 6; ++b) {
    // At 48 kHz the lowest guitar band, 80 to 160 Hz, takes bins 7 to 13; hi is excluded, so
    // neighbouring bands share no bin.
    const auto lo = static_cast<std::size_t>(std::round(base * float(1 << b) / bw));
    const auto hi = std::min(static_cast<std::size_t>(std::round(base * float(2 << b) / bw)), n / 2);
    if (hi <= lo) continue;
    std::vector<float> frame_levels, density;
    for (std::size_t fr = 0; fr < spec.size(); ++fr) {
      if (!frame_ok[fr]) continue;
      double p = 0, bins_db = 0;
      for (std::size_t k = lo; k < hi; ++k) {
        p += spec[fr][k];
        bins_db += power_db(spec[fr][k]);
      }
      const float level = power_db(p / double(hi - lo));
      frame_levels.push_back(level);
      // Mean power in dB minus the mean of the bins' dB: 0 for a flat band, larger the more a few
      // bins stand out. Powers 1 and 0.01 give -3 - (-10) = 7 dB.
      density.push_back(level - float(bins_db / double(hi - lo)));
    }
    if (frame_levels.empty()) continue;
    f.band_top[b] = pct(frame_levels, 0.9f) - pct(frame_levels, 0.5f);
    f.band_floor[b] = pct(frame_levels, 0.5f) - pct(frame_levels, 0.15f);
    f.band_density[b] = pct(density, 0.5f);
  }
  return f;
}

// The band terms are means weighted by w, so only the ratios of the weights matter, and all-zero
// weights make these terms vanish. Envelope and level_db take no part; a caller that cares about
// spectral shape must score it separately.
Distance distance(const Features& a, const Features& b, std::span<const float, 6> w) {
  float wsum = 0;
  for (const float v : w) wsum += v;
  const float W = std::max(wsum, 1e-6f);
  float bands = 0, dens = 0;
  for (std::size_t k = 0; k < 6; ++k) {
    bands += w[k] *
             (std::fabs(a.band_top[k] - b.band_top[k]) + 0.5f * std::fabs(a.band_floor[k] - b.band_floor[k]));
    dens += w[k] * std::fabs(a.band_density[k] - b.band_density[k]);
  }
  Distance d;
  d.dynamics = 0.6f * bands / W + 0.4f * (std::fabs(a.level_top - b.level_top) +
                                          0.5f * std::fabs(a.level_floor - b.level_floor));
  d.crest = std::fabs(a.crest - b.crest);
  d.density = dens / W;
  d.total = d.crest + d.dynamics + 0.7f * d.density;
  return d;
}

}  // namespace tonecast::feat
