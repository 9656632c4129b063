// The tone fit: planted shelves and bumps come back as bands within half a dB, the edge rules
// on targets and weights, and the finishing of gains and frequencies.
#include "engine/reference/tone_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/dsp/eq/eq.h"
#include "engine/reference/profile.h"
#include "tests/engine/reference/ref_signals.h"

namespace {

using reference::FitBand;
using reference::Profile;
using reftest::k_rate;

// Largest difference between two curves over 40 Hz … 14 kHz after removing their mean
// difference (spectra are compared at equal loudness, so only the shape is fitted).
double shape_error(const std::vector<double>& a, const std::vector<double>& b) {
  const auto centres = reference::band_centres();
  double mean = 0.0;
  int n = 0;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (centres[k] < 40.0f || centres[k] > 14000.0f) continue;
    mean += a[k] - b[k];
    ++n;
  }
  mean /= n;
  double worst = 0.0;
  for (std::size_t k = 0; k < centres.size(); ++k) {
    if (centres[k] < 40.0f || centres[k] > 14000.0f) continue;
    worst = std::max(worst, std::fabs(a[k] - b[k] - mean));
  }
  return worst;
}

TEST(ReferenceToneFit, PlantedTiltsComeBackWithinHalfADecibel) {
  struct Case {
    const char* what;
    dsp::BiquadKind kind;
    float freq, gain;
  };
  const Case cases[] = {
      {"high shelf +4 dB at 4.5 kHz", dsp::BiquadKind::HighShelf, 4500.0f, 4.0f},
      {"low shelf -3 dB at 120 Hz", dsp::BiquadKind::LowShelf, 120.0f, -3.0f},
      {"bump +3 dB at 315 Hz", dsp::BiquadKind::Peak, 315.0f, 3.0f},
  };
  const auto noise = reftest::pink(12.0);
  const Profile mix = reference::profile(noise, noise, k_rate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dsp::Biquad b;
    b.set(c.kind, k_rate, c.freq, 0.7071f, c.gain);
    const auto shaped = reftest::shelved(noise, c.kind, c.freq, c.gain);
    const Profile ref = reference::profile(shaped, shaped, k_rate);
    const auto t = reference::tone_target(mix, ref, 1.0, 6.0, 0.0, 1e9);
    const auto bands = reference::fit_tone(mix.band_hz, t.target_db, t.weight, 8, k_rate, 6.0);
    ASSERT_FALSE(bands.empty());
    ASSERT_LE(bands.size(), 8u);
    // What was planted, as the difference the profiles measured.
    std::vector<double> measured(30);
    for (std::size_t k = 0; k < 30; ++k) measured[k] = ref.spectrum_db[k] - mix.spectrum_db[k];
    const auto fitted = reference::fit_response(bands, mix.band_hz, k_rate);
    EXPECT_LT(shape_error(fitted, measured), 0.5);
    for (std::size_t i = 1; i < bands.size(); ++i) EXPECT_LE(bands[i - 1].freq, bands[i].freq);
    EXPECT_LE(std::count_if(bands.begin(), bands.end(), [](const FitBand& x) { return x.kind == 1; }), 1);
    EXPECT_LE(std::count_if(bands.begin(), bands.end(), [](const FitBand& x) { return x.kind == 2; }), 1);
  }
}

TEST(ReferenceToneFit, NothingToFitGivesNoBands) {
  const auto noise = reftest::pink(6.0);
  const Profile p = reference::profile(noise, noise, k_rate);
  const auto t = reference::tone_target(p, p, 1.0, 6.0, 0.0, 1e9);
  EXPECT_TRUE(std::all_of(t.target_db.begin(), t.target_db.end(), [](double x) { return x == 0.0; }));
  EXPECT_TRUE(reference::fit_tone(p.band_hz, t.target_db, t.weight, 8, k_rate, 6.0).empty());
  // max_bands 0 fits nothing even against a real difference.
  const std::vector<double> target(30, 3.0), weight(30, 1.0);
  EXPECT_TRUE(reference::fit_tone(p.band_hz, target, weight, 0, k_rate, 6.0).empty());
  EXPECT_TRUE(reference::fit_response({}, p.band_hz, k_rate) == std::vector<double>(30, 0.0));
}

TEST(ReferenceToneFit, TargetsAndWeightsFollowTheirRules) {
  Profile mix = reference::silent_profile(10.0), ref = reference::silent_profile(10.0);
  mix.spectrum_db.assign(30, -20.0f);
  ref.spectrum_db.assign(30, -20.0f);
  for (std::size_t k = 0; k < 30; ++k) mix.spectrum_db[k] += 10.0f;  // 10 dB too much everywhere
  mix.spectrum_db[12] = -70.0f;                                      // invalid band
  const auto t = reference::tone_target(mix, ref, 0.5, 4.0, 100.0, 5000.0);
  for (std::size_t k = 0; k < 30; ++k) {
    const double f = mix.band_hz[k];
    SCOPED_TRACE(f);
    if (k == 12) {
      EXPECT_EQ(t.target_db[k], 0.0);
      EXPECT_EQ(t.weight[k], 0.25);
    } else if (f < 100.0 || f > 5000.0) {
      EXPECT_EQ(t.target_db[k], 0.0);
      EXPECT_EQ(t.weight[k], f >= 35.0 && f <= 16000.0 ? 1.0 : 0.25);
    } else {
      EXPECT_EQ(t.target_db[k], -4.0);  // half of -10, limited to 4
    }
  }
}

TEST(ReferenceToneFit, GainsAndFrequenciesAreFinished) {
  // A target shaped exactly like one 5.96 dB bell at the 12.7 kHz centre: the bell comes back
  // as 6.0 dB at 12700 Hz.
  const auto centres = reference::band_centres();
  const FitBand bell{centres[27], 5.96, 1.2, 0};
  const auto target = reference::fit_response(std::span<const FitBand>(&bell, 1), centres, k_rate);
  const std::vector<double> weight(30, 1.0);
  const auto bands = reference::fit_tone(centres, target, weight, 1, k_rate, 6.0);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_EQ(bands[0].freq, 12700.0);
  EXPECT_EQ(bands[0].gain, 6.0);
  EXPECT_EQ(bands[0].kind, 0);
  const auto [gain, error] = reference::fit_gain(bell, target, centres, weight, k_rate, 6.0);
  EXPECT_NEAR(gain, 5.96, 0.02);
  EXPECT_LT(error, 0.01);
}

TEST(ReferenceToneFit, FinishedGainsAreExactTenths) {
  // A planted bell comes back with its gain as the plain decimal of its tenths, the same number
  // a reader of the fitted band's text gets back.
  const auto centres = reference::band_centres();
  const std::vector<double> weight(30, 1.0);
  for (const double planted : {2.3, -1.7, 4.1}) {
    const FitBand bell{centres[14], planted, 0.8, 0};
    const auto target = reference::fit_response(std::span<const FitBand>(&bell, 1), centres, k_rate);
    const auto bands = reference::fit_tone(centres, target, weight, 1, k_rate, 6.0);
    ASSERT_EQ(bands.size(), 1u) << planted;
    EXPECT_EQ(bands[0].gain, planted);
  }
}

}  // namespace
