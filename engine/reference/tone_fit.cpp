/*
 * Chooses a few EQ bands whose summed response comes close to a wanted tone correction. Two
 * profiles are first turned into a smoothed, limited target and a weight per band. The fit is then
 * greedy: each round tries every candidate against what is left, keeps the one with the least
 * error and re-tunes all chosen gains together. Responses come from the equaliser's own section
 * design, so the fit sees the curve that design produces. Centres, targets and weights are matched
 * by index.
 */
#include "engine/reference/tone_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/dsp/eq/eq.h"
#include "engine/reference/profile.h"
#include "engine/util/rounding.h"

namespace reference {

namespace {

// The band's response in dB at each of the first `count` centres.
void band_response(const FitBand& band, double gain, std::span<const float> centres, std::size_t count,
                   double rate, std::vector<double>& out) {
  // The gain argument replaces the band's own, so one candidate can be tried at many gains.
  FitBand at = band;
  at.gain = gain;
  const dsp::eq::BandCfg cfg = eq_band(at);
  std::array<dsp::eq::Sec, dsp::eq::k_max_sections> secs{};
  const int made = dsp::eq::design(cfg, secs, rate, gain);
  out.assign(count, 0.0);
  // No sections means a flat response, 0 dB everywhere.
  if (made <= 0) return;
  for (std::size_t k = 0; k < count; ++k) {
    // Sections run in series, so their squared magnitudes multiply; the floor keeps the logarithm
    // finite.
    double power = 1.0;
    for (int s = 0; s < made; ++s)
      power *= std::norm(secs[static_cast<std::size_t>(s)].response(rate, centres[k]));
    out[k] = 10.0 * std::log10(std::max(power, 1e-30));
  }
}

// Shelves come first, then three widths of bell on each usable centre. With the 30 profile
// centres, 25 lie in range (49.6 to 12699 Hz), giving 10 shelves and 75 bells.
std::vector<FitBand> candidates(std::span<const float> centres) {
  std::vector<FitBand> c;
  for (double f : {50.0, 80.0, 120.0, 180.0, 250.0}) c.push_back({f, 0.0, 0.71, 1});
  for (double f : {3000.0, 4500.0, 6500.0, 9000.0, 12000.0}) c.push_back({f, 0.0, 0.71, 2});
  for (float f : centres) {
    if (!(f >= 40.0f && f <= 14000.0f)) continue;
    for (double q : {0.5, 0.8, 1.2}) c.push_back({f, 0.0, q, 0});
  }
  return c;
}

}  // namespace

// The fit designs its responses from this same configuration, so a constant changed here also
// changes which bands are chosen.
dsp::eq::BandCfg eq_band(const FitBand& band) {
  dsp::eq::BandCfg cfg;
  cfg.freq = band.freq;
  cfg.gain = band.gain;
  cfg.q = band.q;
  cfg.slope = 12;
  cfg.dyn_thresh = -30;
  cfg.dyn_range = 0;
  cfg.type.index = band.kind;
  cfg.place.index = 0;
  cfg.on = true;
  cfg.bypass = false;
  return cfg;
}

ToneTarget tone_target(const Profile& mix, const Profile& ref, double amount, double max_gain,
                       double freq_min, double freq_max) {
  const std::size_t n = std::min(mix.spectrum_db.size(), ref.spectrum_db.size());
  ToneTarget t;
  t.target_db.assign(n, 0.0);
  // Bands too quiet in either profile keep this low weight and a target of 0, which holds the fit
  // only gently to no change there.
  t.weight.assign(n, 0.25);
  std::vector<double> d(n);
  std::vector<char> valid(n);
  for (std::size_t k = 0; k < n; ++k) {
    valid[k] = mix.spectrum_db[k] > -60.0f && ref.spectrum_db[k] > -60.0f;
    d[k] = static_cast<double>(mix.spectrum_db[k]) - static_cast<double>(ref.spectrum_db[k]);
  }
  constexpr double k_kernel[] = {1, 2, 3, 2, 1};
  for (std::size_t k = 0; k < n; ++k) {
    if (!valid[k]) continue;
    double sum = 0.0, wsum = 0.0;
    for (int o = -2; o <= 2; ++o) {
      const auto j = static_cast<std::ptrdiff_t>(k) + o;
      // Missing or invalid neighbours are left out of the sum and of its divisor, so edges are not
      // pulled towards 0. For differences 4, 2, 0 the first band gives (3×4 + 2×2 + 1×0) / 6 =
      // 2.67. The band itself always adds 3, so the divisor is never zero.
      if (j < 0 || j >= static_cast<std::ptrdiff_t>(n) || !valid[static_cast<std::size_t>(j)]) continue;
      sum += k_kernel[o + 2] * d[static_cast<std::size_t>(j)];
      wsum += k_kernel[o + 2];
    }
    const double smoothed = sum / wsum;
    const double f = k < mix.band_hz.size() ? mix.band_hz[k] : 0.0;
    // The sign flips because d is mix minus reference: 4 dB too much at amount 0.5 becomes a
    // target of -2 dB.
    t.target_db[k] =
        f >= freq_min && f <= freq_max ? std::clamp(amount * -smoothed, -max_gain, max_gain) : 0.0;
    // Weight does not follow freq_min and freq_max: a band outside them can have target 0 at full
    // weight, so a filter spilling into it costs error.
    t.weight[k] = f >= 35.0 && f <= 16000.0 ? 1.0 : 0.25;
  }
  return t;
}

// The bands act in series, so their responses in dB add.
std::vector<double> fit_response(std::span<const FitBand> bands, std::span<const float> centres,
                                 double rate) {
  std::vector<double> sum(centres.size(), 0.0), one;
  for (const FitBand& b : bands) {
    band_response(b, b.gain, centres, centres.size(), rate, one);
    for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += one[k];
  }
  return sum;
}

// Weighted least squares for one unknown: scaling the response s by b / a brings it closest to the
// residual.
std::pair<double, double> fit_gain(const FitBand& band, std::span<const double> residual,
                                   std::span<const float> centres, std::span<const double> weights,
                                   double rate, double max_gain) {
  const std::size_t n = std::min({residual.size(), centres.size(), weights.size()});
  std::vector<double> s;
  double a = 0.0, b = 0.0;
  const auto moments = [&](double gain) {
    band_response(band, gain, centres, n, rate, s);
    a = 0.0;
    b = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      a += weights[k] * s[k] * s[k];
      b += weights[k] * residual[k] * s[k];
    }
  };
  // Probes the shape at 3 dB. If s is 3 where the residual is 6, a = 9 and b = 18 per unit weight,
  // so the estimate is 3 × 18 / 9 = 6 dB.
  moments(3.0);
  // The band does nothing at the weighted centres; the huge error keeps it from being picked.
  if (a < 1e-12) return {0.0, std::numeric_limits<double>::max()};
  double g = std::clamp(3.0 * b / a, -max_gain, max_gain);
  // The response is not quite linear in the gain: rescale from the response at the estimate.
  for (int pass = 0; pass < 3; ++pass) {
    // Close to 0 dB the response all but vanishes and b / a would be a ratio of tiny numbers.
    if (std::fabs(g) < 0.05) break;
    moments(g);
    if (a < 1e-12) break;
    g = std::clamp(g * b / a, -max_gain, max_gain);
  }
  // The error is measured at the final, clamped gain, so candidates held at the limit are compared
  // by what they really achieve.
  band_response(band, g, centres, n, rate, s);
  double error = 0.0;
  for (std::size_t k = 0; k < n; ++k) error += weights[k] * (residual[k] - s[k]) * (residual[k] - s[k]);
  return {g, error};
}

std::vector<FitBand> fit_tone(std::span<const float> centres_in, std::span<const double> targets_in,
                              std::span<const double> weights_in, int max_bands, double rate,
                              double max_gain) {
  const std::size_t n = std::min({centres_in.size(), targets_in.size(), weights_in.size()});
  const auto centres = centres_in.first(n);
  const auto targets = targets_in.first(n);
  const auto weights = weights_in.first(n);
  double wsum = 0.0;
  for (double w : weights) wsum += w;
  // Keeps the division below valid when there are no centres or all weights are 0.
  wsum = std::max(wsum, 1e-9);
  std::vector<double> residual(targets.begin(), targets.end());
  std::vector<FitBand> chosen;
  const std::vector<FitBand> table = candidates(centres);
  // The targets less the summed response of every chosen band but `skip`.
  const auto residual_without = [&](std::size_t skip) {
    std::vector<FitBand> others;
    for (std::size_t i = 0; i < chosen.size(); ++i)
      if (i != skip) others.push_back(chosen[i]);
    const std::vector<double> response = fit_response(others, centres, rate);
    std::vector<double> r(n);
    for (std::size_t k = 0; k < n; ++k) r[k] = targets[k] - response[k];
    return r;
  };

  while (static_cast<int>(chosen.size()) < max_bands) {
    double e = 0.0;
    for (std::size_t k = 0; k < n; ++k) e += weights[k] * residual[k] * residual[k];
    // Stops once the weighted RMS left is under 0.2 dB.
    if (std::sqrt(e / wsum) < 0.2) break;
    const FitBand* best = nullptr;
    double best_gain = 0.0, best_error = std::numeric_limits<double>::infinity();
    for (const FitBand& c : table) {
      // One shelf of each kind at most; bells may repeat.
      if (c.kind != 0 &&
          std::any_of(chosen.begin(), chosen.end(), [&](const FitBand& b) { return b.kind == c.kind; }))
        continue;
      const auto [g, err] = fit_gain(c, residual, centres, weights, rate, max_gain);
      if (std::fabs(g) < 0.3) continue;
      if (err < best_error) {
        best = &c;
        best_gain = g;
        best_error = err;
      }
    }
    // A new band must cut the squared error by at least 3 %: from 100, a best of 98 ends the
    // search.
    if (best == nullptr || best_error > 0.97 * e) break;
    FitBand add = *best;
    add.gain = best_gain;
    chosen.push_back(add);
    // Neighbouring bands overlap, so a new one changes what the others should do. Each gain is
    // refitted against the targets less all the others, using gains already updated in the same
    // sweep.
    for (int pass = 0; pass < 3; ++pass) {
      for (std::size_t i = 0; i < chosen.size(); ++i) {
        const std::vector<double> r = residual_without(i);
        chosen[i].gain = fit_gain(chosen[i], r, centres, weights, rate, max_gain).first;
      }
    }
    // An index past the end skips nothing, so every chosen band is subtracted.
    residual = residual_without(chosen.size());
  }

  // The clamp follows the rounding, which could otherwise pass the limit: with max_gain 2.27, a
  // gain of 2.27 rounds to 2.3 and comes back to 2.27.
  for (FitBand& b : chosen) {
    // Whole tenths divided by 10: 2.3 stays 2.3, where 0.1 × 23 would not.
    b.gain = std::clamp(util::round_to(b.gain, 1), -max_gain, max_gain);
    b.freq = b.freq >= 1000.0 ? std::round(b.freq / 10.0) * 10.0 : std::round(b.freq);
  }
  // Re-tuning can shrink a band chosen earlier. As gains are already in tenths here, 0.2 is
  // dropped and 0.3 stays.
  std::erase_if(chosen, [](const FitBand& b) { return std::fabs(b.gain) < 0.25; });
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const FitBand& a, const FitBand& b) { return a.freq < b.freq; });
  return chosen;
}

}  // namespace reference
