/*
 * Turns a recording into one record of level, crest, envelope and octave-band figures, and weighs
 * two such records against each other. Short windows are measured first; a gate relative to the
 * loud ones decides which count as playing, and that decision also selects the longer spectral
 * frames. The envelope and the octave figures then read one shared set of spectra. Spreads are
 * differences of percentiles, so a few outliers hardly move them.
 */
#include "engine/tonecast/scan/feat.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/dsp/fft.h"
#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/loss.h"

namespace tonecast::feat {
namespace {

// The floor makes digital silence -200 dB instead of minus infinity, so later differences stay
// finite.
float feat_db(float p) { return 10.0f * std::log10(std::max(p, 1e-20f)); }

std::size_t feat_round(double x) { return std::size_t(std::floor(x + 0.5)); }

}  // namespace

float pct(std::span<const float> values, float q) {
  if (values.empty()) return 0;
  std::vector<float> v(values.begin(), values.end());
  // The index in single precision: 10 · 0.95f is 9.5 there (and rounds up), where the wider
  // product of the same float is just below it.
  const float at = float(v.size() - 1) * q;
  // The clamp keeps the index inside the list if q exceeds 1. With 11 values and q = 0.95 the
  // position 9.5 rounds to 10, the largest value.
  const std::size_t i = std::min(v.size() - 1, std::size_t(std::round(at)));
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(i), v.end());
  return v[i];
}

std::vector<std::vector<float>> stft_power(std::span<const float> signal, std::size_t n, std::size_t hop) {
  std::vector<std::vector<float>> out;
  // A signal shorter than one frame gives an empty list, not a padded frame; a zero hop would
  // never advance.
  if (n == 0 || n > signal.size() || hop == 0) return out;
  std::vector<float> w(n);
  for (std::size_t i = 0; i < n; ++i)
    w[i] = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * float(i) / float(n));
  dsp::Fft fft(n);
  for (std::size_t s = 0; s + n <= signal.size(); s += hop) {
    auto* c = fft.cdata();
    for (std::size_t i = 0; i < n; ++i) c[i] = {signal[s + i] * w[i], 0.0f};
    fft.run();
    std::vector<float> p(n / 2 + 1);
    // The transform runs in place, so c now holds the spectrum. The input is real, so the bins
    // above n / 2 mirror these and are left out.
    for (std::size_t k = 0; k <= n / 2; ++k) p[k] = std::norm(c[k]);
    out.push_back(std::move(p));
  }
  return out;
}

std::array<float, 60> envelope(const std::vector<std::vector<float>>& spectra,
                               std::span<const std::uint8_t> flags, float rate) {
  // The transform size is recovered from the bin count, 2049 bins giving 4096, which holds only
  // for even sizes. The filters must be built for that same size or their bins would point at
  // other frequencies.
  const std::size_t n = spectra.empty() ? 4096 : 2 * (spectra.front().size() - 1);
  const auto filters = neural::loss::band_filters(rate / float(n), n);
  std::array<double, 60> acc{};
  std::size_t count = 0;
  const std::size_t frames = std::min(spectra.size(), flags.size());
  for (std::size_t f = 0; f < frames; ++f) {
    if (!flags[f]) continue;
    ++count;
    const auto& x = spectra[f];
    for (std::size_t b = 0; b < 60; ++b)
      for (const auto& t : filters[b])
        if (t.bin < x.size()) acc[b] += double(t.weight) * x[t.bin];
  }
  std::array<float, 60> out{};
  for (std::size_t b = 0; b < 60; ++b)
    out[b] = count == 0 ? -200.0f : float(10.0 * std::log10(std::max(acc[b] / double(count), 1e-20)));
  return out;
}

Features features(std::span<const float> x, bool bass, std::optional<std::span<const std::uint8_t>> mask,
                  float rate) {
  // Sizes scale by whole steps with the rate: 44100 gives 1 and 96000 gives 2, so a window keeps
  // roughly the same duration. The minimum of 1 prevents empty windows and a zero step at low
  // rates.
  const std::size_t s = std::max<std::size_t>(1, feat_round(rate / 48000.0));
  const std::size_t win = 1024 * s, step = 512 * s;
  std::vector<float> levels, crests;
  for (std::size_t a = 0; a + win <= x.size(); a += step) {
    float sum = 0;
    float peak = 0;
    for (std::size_t i = 0; i < win; ++i) {
      sum += x[a + i] * x[a + i];
      peak = std::max(peak, std::fabs(x[a + i]));
    }
    const float l = feat_db(sum / float(win));
    levels.push_back(l);
    // Peak power over mean power in dB: about 3 for a steady sine, 0 for silence because both
    // terms sit on the floor.
    crests.push_back(feat_db(peak * peak) - l);
  }
  const std::size_t wins = levels.size();
  std::vector<bool> allowed(wins, true);
  // Windows past the end of the mask count as not allowed.
  if (mask)
    for (std::size_t w = 0; w < wins; ++w) allowed[w] = w < mask->size() && (*mask)[w];
  std::vector<float> allowed_levels;
  for (std::size_t w = 0; w < wins; ++w)
    if (allowed[w]) allowed_levels.push_back(levels[w]);
  // The gate is relative, 30 dB under the loud windows, so the recording's overall gain does not
  // change which windows count. Windows the mask excludes cannot raise it.
  const float gate = pct(allowed_levels, 0.95f) - 30.0f;
  std::vector<bool> valid(wins, false);
  std::vector<float> vl, vc;
  float lin = 0;
  for (std::size_t w = 0; w < wins; ++w) {
    valid[w] = allowed[w] && levels[w] > gate;
    if (!valid[w]) continue;
    vl.push_back(levels[w]);
    vc.push_back(crests[w]);
    // Levels are averaged as power, not as dB, so loud windows dominate level_db.
    lin += std::pow(10.0f, levels[w] / 10.0f);
  }
  Features f;
  const float p10 = pct(vl, 0.10f), p50 = pct(vl, 0.5f), p95 = pct(vl, 0.95f);
  f.level_top = p95 - p50;
  f.level_floor = p50 - p10;
  f.level_db = feat_db(lin / float(std::max<std::size_t>(vl.size(), 1)));
  f.crest = pct(vc, 0.5f);
  // Windows overlap by half, so each one adds its step and not its length; otherwise playing time
  // would count twice.
  f.seconds = float(vl.size()) * float(step) / rate;

  const std::size_t n = 4096 * s;
  const auto spectra = stft_power(x, n, 1024 * s);
  std::vector<std::uint8_t> frame_ok(spectra.size(), 0);
  for (std::size_t fr = 0; fr < spectra.size(); ++fr) {
    // Spectral frame fr starts at the same sample as level window 2 · fr, since its hop is two
    // window steps. Frame 0 therefore depends on windows 1 and 2, and one valid window is enough.
    const std::size_t w1 = 2 * fr + 1, w2 = 2 * fr + 2;
    frame_ok[fr] = (w1 < wins && valid[w1]) || (w2 < wins && valid[w2]);
  }
  f.envelope = envelope(spectra, frame_ok, rate);

  const auto octaves = neural::loss::octave_bins(n, rate / float(n), bass);
  for (std::size_t b = 0; b < 6; ++b) {
    const auto [lo, hi] = octaves[b];
    if (hi <= lo) continue;
    const float c = float(hi - lo);
    std::vector<float> fl_levels, dens;
    for (std::size_t fr = 0; fr < spectra.size(); ++fr) {
      if (!frame_ok[fr]) continue;
      const auto& X = spectra[fr];
      float p = 0, logs = 0;
      for (std::size_t k = lo; k < hi; ++k) {
        p += X[k];
        logs += feat_db(X[k]);
      }
      const float level = feat_db(p / c);
      fl_levels.push_back(level);
      // Level of the mean power minus the mean of the bin levels: 0 when all bins are equal,
      // larger when a few dominate. Bins of 1 and 0.01 give -3 - (-10), about 7 dB.
      dens.push_back(level - float(logs / c));
    }
    // Without a usable frame the octave's three figures stay 0.
    if (fl_levels.empty()) continue;
    f.band_top[b] = pct(fl_levels, 0.9f) - pct(fl_levels, 0.5f);
    f.band_floor[b] = pct(fl_levels, 0.5f) - pct(fl_levels, 0.15f);
    f.band_density[b] = pct(dens, 0.5f);
  }
  return f;
}

Distance distance(const Features& a, const Features& b, std::span<const float, 6> w) {
  float wsum = 0;
  for (const float v : w) wsum += v;
  // With all weights zero the octave terms become 0 instead of a division by zero.
  const float W = std::max(wsum, 1e-6f);
  float dyn = 0, dens = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    dyn += w[i] *
           (std::fabs(a.band_top[i] - b.band_top[i]) + 0.5f * std::fabs(a.band_floor[i] - b.band_floor[i]));
    dens += w[i] * std::fabs(a.band_density[i] - b.band_density[i]);
  }
  Distance d;
  d.dynamics = 0.6f * (dyn / W) + 0.4f * (std::fabs(a.level_top - b.level_top) +
                                          0.5f * std::fabs(a.level_floor - b.level_floor));
  d.crest = std::fabs(a.crest - b.crest);
  d.density = dens / W;
  d.total = d.crest + d.dynamics + 0.7f * d.density;
  return d;
}

}  // namespace tonecast::feat
