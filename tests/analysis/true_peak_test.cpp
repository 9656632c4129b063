#include "engine/analysis/true_peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

std::vector<float> sine(double freq, double rate, double amplitude, double phase, int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * i / rate + phase));
  return x;
}

TEST(TruePeak, FewerThanFourSamplesIsZero) {
  for (std::size_t n = 0; n < 4; ++n) {
    const std::vector<float> x(n, 1.0f);
    EXPECT_EQ(analysis::true_peak(x), 0.0f) << n << " samples";
  }
}

TEST(TruePeak, EdgeSamplesAreNotSamplePeaks) {
  // A lone full-scale sample in the first or the last two positions only enters through
  // interpolation windows, which stay below it; in the middle it is the peak.
  struct Case {
    std::size_t at;
    bool counted;
  };
  for (const Case c : {Case{0, false}, Case{6, false}, Case{7, false}, Case{3, true}}) {
    std::vector<float> x(8, 0.0f);
    x[c.at] = 1.0f;
    const float p = analysis::true_peak(x);
    if (c.counted) {
      EXPECT_GE(p, 1.0f) << "at " << c.at;
    } else {
      EXPECT_LT(p, 0.9f) << "at " << c.at;
    }
  }
}

TEST(TruePeak, QuarterRateSineBetweenCrestsReadsAboveSamplePeak) {
  // Samples at 45 degrees from the crests: every sample is 0.7071, the waveform reaches 1.
  const auto x = sine(12000.0, 48000.0, 1.0, std::numbers::pi / 4, 4800);
  float sample_peak = 0;
  for (float v : x) sample_peak = std::max(sample_peak, std::fabs(v));
  const float p = analysis::true_peak(x);
  EXPECT_NEAR(sample_peak, 0.7071f, 1e-3f);
  EXPECT_GT(20 * std::log10(p), 20 * std::log10(sample_peak) + 1.5);
  EXPECT_LE(p, 1.0f);
}

TEST(TruePeak, SlowSineReadsItsAmplitude) {
  const auto x = sine(997.0, 48000.0, 0.5, 0.3, 48000);
  EXPECT_NEAR(analysis::true_peak(x), 0.5f, 1e-3f);
}

TEST(TruePeak, NotANumberIsIgnored) {
  auto x = sine(440.0, 48000.0, 0.25, 0.0, 4800);
  x[100] = std::numeric_limits<float>::quiet_NaN();
  const float p = analysis::true_peak(x);
  EXPECT_FALSE(std::isnan(p));
  EXPECT_NEAR(p, 0.25f, 1e-3f);
}

}  // namespace
