// Pitch-synchronous overlap-add and the sounding regions of a signal, on generated audio.

#include "engine/process/psola.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/process/sound_regions.h"
#include "tests/support/rate.h"

namespace {

using test_support::k_rate;

std::vector<float> sine(double hz, std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / k_rate));
  return x;
}

// A plan for a steady tone: its pitch in every frame, one shift ratio, the identity time map.
process::TunePlan steady(double hz, std::size_t n, float ratio, float formant = 1) {
  process::TunePlan plan;
  plan.hop = 256;
  plan.f0.assign(n / plan.hop + 1, static_cast<float>(hz));
  plan.ratio.assign(plan.f0.size(), ratio);
  plan.formant_ratio = formant;
  plan.time_map = {{0.0f, 0.0f}, {static_cast<float>(n), static_cast<float>(n)}};
  return plan;
}

// Mean frequency from rising zero crossings over [from, to).
double hz_of(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * k_rate / (last - first);
}

TEST(Psola, UnchangedPlanGivesTheInputBack) {
  const std::size_t n = 24000;
  // 240 Hz is exactly 200 samples a period, so the grains line up with the waveform.
  const std::vector<float> x = sine(240, n);
  for (const process::TunePlan& plan : {steady(240, n, 1), process::TunePlan{}}) {
    const std::vector<float> y = process::psola(x, plan, k_rate);
    ASSERT_EQ(y.size(), n);
    double worst = 0;
    for (std::size_t i = 1000; i < n - 1000; ++i) worst = std::max(worst, double(std::abs(y[i] - x[i])));
    EXPECT_LT(worst, 0.02) << plan.f0.size();
  }
  EXPECT_TRUE(process::psola({}, steady(240, 0, 1), k_rate).empty());
}

TEST(Psola, RatiosMovePitchAndAreLimited) {
  const std::size_t n = 48000;
  const std::vector<float> x = sine(240, n);
  const float up = std::pow(2.0f, 3.0f / 12.0f);
  const double hz = hz_of(process::psola(x, steady(240, n, up), k_rate), 4000, n - 4000);
  EXPECT_LT(std::abs(1200 * std::log2(hz / 240) - 300), 1.0) << hz;
  // A high voice (1,030 Hz: 46.6 samples a period) still lands within a cent.
  const std::vector<float> high = sine(1030, n);
  const double high_hz = hz_of(process::psola(high, steady(1030, n, up), k_rate), 4000, n - 4000);
  EXPECT_LT(std::abs(1200 * std::log2(high_hz / 1030) - 300), 1.0) << high_hz;
  // Ratios beyond 2 and formant factors beyond 2 (or under 0.5) act as the limits.
  EXPECT_EQ(process::psola(x, steady(240, n, 3), k_rate), process::psola(x, steady(240, n, 2), k_rate));
  EXPECT_EQ(process::psola(x, steady(240, n, 0.1f), k_rate), process::psola(x, steady(240, n, 0.5f), k_rate));
  EXPECT_EQ(process::psola(x, steady(240, n, 1, 4), k_rate), process::psola(x, steady(240, n, 1, 2), k_rate));
  EXPECT_EQ(process::psola(x, steady(240, n, 1, 0.25f), k_rate),
            process::psola(x, steady(240, n, 1, 0.5f), k_rate));
}

TEST(SoundRegions, ChunksSilencesAndPads) {
  using Regions = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  auto burst = [](std::vector<float>& x, double from_s, double to_s) {
    for (auto i = static_cast<std::size_t>(from_s * k_rate); i < static_cast<std::size_t>(to_s * k_rate); ++i)
      x[i] = 0.5f;
  };
  std::vector<float> x(48000, 0.0f);
  burst(x, 0.5, 0.6);
  // Chunks of 480 samples; pad 2880.
  EXPECT_EQ(process::sound_regions(x, k_rate, -45, 350, 60), (Regions{{24000 - 2880, 28800 + 2880}}));
  // A burst near the end with too few quiet chunks after it runs to the end.
  std::vector<float> tail(48000, 0.0f);
  burst(tail, 0.8, 0.9);
  EXPECT_EQ(process::sound_regions(tail, k_rate, -45, 350, 0), (Regions{{38400, 48000}}));
  // Two bursts 100 ms apart split by a 50 ms silence merge once padded by 60 ms each.
  std::vector<float> two(48000, 0.0f);
  burst(two, 0.2, 0.3);
  burst(two, 0.4, 0.5);
  EXPECT_EQ(process::sound_regions(two, k_rate, -45, 50, 0), (Regions{{9600, 14400}, {19200, 24000}}));
  EXPECT_EQ(process::sound_regions(two, k_rate, -45, 50, 60), (Regions{{9600 - 2880, 24000 + 2880}}));
  // All quiet: nothing; a silence of 0 ms still needs one quiet chunk.
  EXPECT_TRUE(process::sound_regions(std::vector<float>(48000, 0.0f), k_rate, -45, 350, 60).empty());
  EXPECT_EQ(process::sound_regions(two, k_rate, -45, 0, 0), (Regions{{9600, 14400}, {19200, 24000}}));
}

}  // namespace
