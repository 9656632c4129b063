#include "engine/analysis/true_peak.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

#include "tests/engine/analysis/swelling.h"

namespace {

std::vector<float> sine(double freq, double rate, double amplitude, double phase, int n) {
  std::vector<float> x(n);
  for (int i = 0; i < n; ++i)
    x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * freq * i / rate + phase));
  return x;
}

// A tone with 20 ms raised-cosine fades, so that its onset adds no overshoot of its own and
// its true peak is its amplitude.
std::vector<float> faded_tone(double freq, double amplitude, double phase) {
  std::vector<float> x = sine(freq, 48000.0, amplitude, phase, 9600);
  const int n = int(x.size());
  for (int i = 0; i < n; ++i) {
    const double edge = std::min(1.0, std::min(i, n - 1 - i) / 960.0);
    x[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * edge));
  }
  return x;
}

double ebur128_dbtp(const std::vector<float>& x) {
  ebur128_state* st = ebur128_init(1, 48000, EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(st, x.data(), x.size());
  double peak = 0;
  ebur128_true_peak(st, 0, &peak);
  ebur128_destroy(&st);
  return 20 * std::log10(peak);
}

TEST(TruePeak, ReadsInterSamplePeaksLikeAnIndependentMeter) {
  // Phases put the crests between samples: half a sample period off them at 1 kHz, and the
  // largest offset the tone's sampling allows at 6, 12 and 18 kHz.
  constexpr double pi = std::numbers::pi;
  struct Case {
    const char* name;
    std::vector<float> x;
    double true_dbtp;
  };
  std::vector<float> square(9600);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 2) % 2 ? -1.0f : 1.0f;
  const Case cases[] = {
      {"1 kHz", faded_tone(1000, 0.5, pi / 2 + pi / 48), 20 * std::log10(0.5)},
      {"6 kHz", faded_tone(6000, 0.5, pi / 2 + pi / 8), 20 * std::log10(0.5)},
      {"12 kHz", faded_tone(12000, 0.5, pi / 4), 20 * std::log10(0.5)},
      {"18 kHz", faded_tone(18000, 0.5, pi / 2 + 3 * pi / 8), 20 * std::log10(0.5)},
      // +1 +1 -1 -1: a 12 kHz sine of amplitude sqrt(2) sampled 45 degrees off its crests.
      {"full-scale square at 12 kHz", square, 20 * std::log10(std::numbers::sqrt2)},
  };
  for (const Case& c : cases) {
    const double ours = 20 * std::log10(analysis::true_peak(c.x));
    EXPECT_GE(ours, c.true_dbtp - 0.25) << c.name;
    EXPECT_LE(ours, c.true_dbtp + 0.25) << c.name;
    EXPECT_NEAR(ours, ebur128_dbtp(c.x), 0.1) << c.name;
  }
}

TEST(TruePeak, EverySampleCounts) {
  EXPECT_EQ(analysis::true_peak({}), 0.0f);
  // A lone full-scale sample anywhere, the edges included, is the peak: the interpolated
  // points around it stay below it.
  for (const std::size_t at : {0u, 3u, 6u, 7u}) {
    std::vector<float> x(8, 0.0f);
    x[at] = 1.0f;
    EXPECT_FLOAT_EQ(analysis::true_peak(x), 1.0f) << "at " << at;
  }
  const std::vector<float> one(1, -0.5f);
  EXPECT_FLOAT_EQ(analysis::true_peak(one), 0.5f);
}

TEST(TruePeak, QuarterRateSineBetweenCrestsReadsAboveSamplePeak) {
  // Samples at 45 degrees from the crests: every sample is 0.7071, the waveform reaches 1.
  const auto x = faded_tone(12000.0, 1.0, std::numbers::pi / 4);
  float sample_peak = 0;
  for (float v : x) sample_peak = std::max(sample_peak, std::fabs(v));
  const float p = analysis::true_peak(x);
  EXPECT_NEAR(sample_peak, 0.7071f, 1e-3f);
  EXPECT_GT(20 * std::log10(p), 20 * std::log10(sample_peak) + 2.75);
  EXPECT_LE(p, 1.005f);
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

// The meter fed in blocks of any size reads the peak of one pass over the whole signal, and
// that stays what the measurement has always read: the loud tone over noise found after three
// seconds, and the inter-sample crests of a quarter-rate tone.
TEST(TruePeak, MeterFedInBlocksReadsThePeakOfOnePass) {
  std::vector<float> l, r;
  analysis_test::swelling(l, r);
  EXPECT_FLOAT_EQ(analysis::true_peak(l), 0x1.1b65d8p-1f);
  EXPECT_FLOAT_EQ(analysis::true_peak(r), 0x1.a28fd2p-4f);
  for (const std::vector<float>* x : {&l, &r}) {
    const float whole = analysis::true_peak(*x);
    for (const std::size_t block : {1u, 3u, 5u, 1023u, 1024u, 1025u, 1000000u}) {
      SCOPED_TRACE(block);
      analysis::TruePeakMeter meter;
      for (std::size_t at = 0; at < x->size(); at += block)
        meter.add(std::span(*x).subspan(at, std::min(block, x->size() - at)));
      EXPECT_EQ(meter.peak(), whole);
    }
  }
}

}  // namespace
