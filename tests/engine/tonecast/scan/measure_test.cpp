// The sixth-octave grid's filters and the tone features: the fixed cases of the grid, the
// edges of the features (silence, short signals, masks) and the distance's weighting.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "engine/tonecast/scan/bands.h"
#include "engine/tonecast/scan/feat.h"

namespace {

using tonecast::neural::loss::band_filters;

// The expected weights match a triangle on a log-frequency axis. Band b is centred at 25 · 2^(b/6)
// Hz, a bin's weight falls to zero a sixth of an octave from the centre, and the weights are then
// scaled to sum to one.
TEST(BandFilters, FixedCasesOfTheGrid) {
  const auto f1024 = band_filters(48000.0f / 1024, 1024);
  // Bins lie 46.875 Hz apart here, so band 0 at 25 Hz has no bin inside its triangle. It must
  // still not come back empty, and leans wholly on bin 1.
  ASSERT_EQ(f1024[0].size(), 2u);
  EXPECT_EQ(f1024[0][0].bin, 1u);
  EXPECT_NEAR(f1024[0][0].weight, 1.0f, 1e-6);
  EXPECT_EQ(f1024[0][1].bin, 2u);
  EXPECT_NEAR(f1024[0][1].weight, 0.0f, 1e-6);
  // Band 6 is centred at 50 Hz and reaches bin 1 at 46.875 Hz but not bin 2 at 93.75 Hz, so one
  // entry is left.
  ASSERT_EQ(f1024[6].size(), 1u);
  EXPECT_EQ(f1024[6][0].bin, 1u);

  const auto f2048 = band_filters(48000.0f / 2048, 2048);
  ASSERT_EQ(f2048[20].size(), 3u);
  EXPECT_EQ(f2048[20][0].bin, 10u);
  // Bins 10, 11 and 12 lie at 234.4, 257.8 and 281.3 Hz around a centre of 252 Hz. Their raw
  // weights 0.373, 0.802 and 0.049 sum to 1.224; dividing by that gives these three numbers.
  EXPECT_NEAR(f2048[20][0].weight, 0.305f, 0.002);
  EXPECT_NEAR(f2048[20][1].weight, 0.655f, 0.002);
  EXPECT_NEAR(f2048[20][2].weight, 0.040f, 0.002);

  const auto f4096 = band_filters(48000.0f / 4096, 4096);
  ASSERT_EQ(f4096[12].size(), 2u);
  EXPECT_EQ(f4096[12][0].bin, 8u);
  EXPECT_NEAR(f4096[12][0].weight, 0.450f, 0.002);
  EXPECT_NEAR(f4096[12][1].weight, 0.550f, 0.002);
}

TEST(HarmonicWeights, CountsHarmonicsWithinASixthOfAnOctave) {
  using tonecast::neural::loss::harmonic_weights;
  // Base 100 Hz against 200 Hz: harmonic 2 meets it (0 is skipped, 1 and 3 are too far).
  const auto exact = harmonic_weights(100, 200, 0, 4);
  ASSERT_EQ(exact.size(), 1u);
  // Here bin holds the number of the harmonic, not an FFT bin.
  EXPECT_EQ(exact[0].bin, 2u);
  EXPECT_FLOAT_EQ(exact[0].weight, 1.0f);
  // A semitone off: half weight; three semitones off: left out.
  const auto semitone = harmonic_weights(100, 200 * std::pow(2.0f, 1.0f / 12), 1, 4);
  ASSERT_EQ(semitone.size(), 1u);
  // A semitone is 1/12 octave, half of the sixth at which the weight reaches zero: 1 - (1/12) /
  // (1/6) = 0.5.
  EXPECT_NEAR(semitone[0].weight, 0.5f, 1e-5);
  EXPECT_TRUE(harmonic_weights(100, 200 * std::pow(2.0f, 3.0f / 12), 1, 4).empty());
  EXPECT_TRUE(harmonic_weights(100, 200, 3, 2).empty()) << "an empty range";
}

// At 44100 Hz the centre of band 59, about 22807 Hz, lies above the Nyquist frequency of 22050 Hz.
// That band must still hold a full weight of one, using bins no higher than n / 2.
TEST(BandFilters, WeightsSumToOneAndStayBelowNyquist) {
  for (const float rate : {44100.0f, 48000.0f})
    for (std::size_t n = 512; n <= 8192; n *= 2) {
      const auto filters = band_filters(rate / float(n), n);
      ASSERT_EQ(filters.size(), 60u);
      for (const auto& f : filters) {
        float sum = 0;
        for (const auto& t : f) {
          sum += t.weight;
          EXPECT_LE(t.bin, n / 2);
        }
        EXPECT_NEAR(sum, 1.0f, 1e-5) << rate << " " << n;
      }
    }
}

TEST(ToneFeatures, PercentileRule) {
  const float one[] = {3.0f};
  const float two[] = {1.0f, 2.0f};
  EXPECT_EQ(tonecast::feat::pct(one, 0.5f), 3.0f);
  // (2 - 1) · 0.5 = 0.5 rounds up to index 1, so the median of two values is the larger one, not
  // their mean.
  EXPECT_EQ(tonecast::feat::pct(two, 0.5f), 2.0f);
  EXPECT_EQ(tonecast::feat::pct({}, 0.5f), 0.0f);
  // Half-way indices round up: (n - 1) · q of 9.5, 4.5 and 1.5.
  struct Case {
    std::size_t n;
    float q;
    float want;
  };
  for (const Case c : {Case{11, 0.95f, 10}, Case{6, 0.9f, 5}, Case{11, 0.15f, 2}, Case{6, 0.1f, 1}}) {
    std::vector<float> v(c.n);
    // Filled in descending order, so pct has to order the values itself. Once sorted, each value
    // equals its index, which lets want name the index directly.
    for (std::size_t i = 0; i < c.n; ++i) v[i] = float(c.n - 1 - i);
    EXPECT_EQ(tonecast::feat::pct(v, c.q), c.want) << c.n << " " << c.q;
  }
}

TEST(ToneFeatures, SilenceShortSignalsAndEmptyMasks) {
  using tonecast::feat::features;
  const std::vector<float> silence(48000, 0.0f);
  const auto s = features(silence, false, std::nullopt, 48000);
  EXPECT_FLOAT_EQ(s.level_db, -200.0f);
  EXPECT_FLOAT_EQ(s.crest, 0.0f);
  // Windows of 1024 samples every 512: 46976 / 512 cuts to 91, plus one is 92 windows, or 92 · 512
  // / 48000 = 0.981 s.
  EXPECT_NEAR(s.seconds, float((48000 - 1024) / 512 + 1) * 512 / 48000, 1e-5);
  EXPECT_FLOAT_EQ(s.envelope[30], -200.0f);

  std::mt19937 rng(3);
  std::normal_distribution<float> g(0, 0.1f);
  std::vector<float> noise(48000);
  for (float& v : noise) v = g(rng);
  // Level windows but no spectral frame.
  const auto shorter = features(std::span(noise).first(3000), false, std::nullopt, 48000);
  EXPECT_GT(shorter.level_db, -30.0f);
  EXPECT_FLOAT_EQ(shorter.envelope[20], -200.0f);
  EXPECT_FLOAT_EQ(shorter.band_top[2], 0.0f);

  // One second has 92 windows, so 200 zeros cover them all and leave none. The result must read
  // like a signal shorter than one window.
  const std::vector<std::uint8_t> none(200, 0);
  const auto masked = features(noise, false, std::span<const std::uint8_t>(none), 48000);
  const auto too_short = features(std::span(noise).first(500), false, std::nullopt, 48000);
  EXPECT_FLOAT_EQ(masked.level_db, too_short.level_db);
  EXPECT_FLOAT_EQ(masked.seconds, 0.0f);
  EXPECT_FLOAT_EQ(masked.envelope[20], -200.0f);

  const auto full = features(noise, false, std::nullopt, 48000);
  EXPECT_NEAR(full.level_db, 10 * std::log10(0.01f), 0.3);
  EXPECT_GT(full.envelope[40], -80.0f);
  // White noise is flat in every octave band: its density is the log of a mean of
  // exponentially distributed powers over their mean log, about 2.5 dB.
  EXPECT_NEAR(full.band_density[3], 2.5f, 0.5f);
}

TEST(ToneFeatures, DistanceWeighsTheBandsAndIsSymmetric) {
  tonecast::feat::Features a, b;
  a.band_top = {1, 2, 3, 4, 5, 6};
  a.level_top = 4;
  a.level_floor = 2;
  a.crest = 10;
  b.crest = 7;
  b.band_density = {2, 0, 0, 0, 0, 0};
  const std::array<float, 6> zero{};
  const auto d0 = tonecast::feat::distance(a, b, zero);
  // With all band weights zero the band part must vanish rather than divide by zero. What remains
  // is the level part: the difference of the tops plus half that of the floors.
  EXPECT_NEAR(d0.dynamics, 0.4f * (4 + 0.5f * 2), 1e-5);
  EXPECT_FLOAT_EQ(d0.density, 0.0f);
  const std::array<float, 6> w = {1, 0, 0, 0, 0, 1};
  const auto d = tonecast::feat::distance(a, b, w);
  const auto r = tonecast::feat::distance(b, a, w);
  // Bands 0 and 5 differ by 1 and 6, a weighted mean of 3.5, so dynamics is 2.1 + 2 = 4.1. Density
  // likewise is (2 + 0) / 2 = 1, and the total is 3 + 4.1 + 0.7 = 7.8.
  EXPECT_NEAR(d.dynamics, 0.6f * (1 + 6) / 2 + 0.4f * 5, 1e-5);
  EXPECT_FLOAT_EQ(d.crest, 3.0f);
  EXPECT_FLOAT_EQ(d.density, 1.0f);
  EXPECT_FLOAT_EQ(d.total, d.crest + d.dynamics + 0.7f * d.density);
  EXPECT_FLOAT_EQ(r.total, d.total);
}

}  // namespace
