#include "engine/analysis/loudness.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "tests/engine/analysis/swelling.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<float> sine(double freq, double rate, double peak_db, double seconds) {
  const double amp = std::pow(10.0, peak_db / 20.0);
  std::vector<float> x(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = static_cast<float>(amp * std::sin(2 * std::numbers::pi * freq * i / rate));
  return x;
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Loudness, SineCalibration) {
  // The standard's own calibration: a 0 dBFS 1 kHz sine in one channel reads -3.01 LUFS,
  // in both channels 0 LUFS; the reading follows the level and holds at other rates.
  struct Case {
    double rate, peak_db;
    bool both;
    double lufs;
  };
  const Case cases[] = {
      {48000, 0, false, -3.01},    {48000, 0, true, 0.0},     {48000, -20, true, -20.0},
      {48000, -20, false, -23.01}, {44100, -20, true, -20.0}, {96000, -6, false, -9.01},
  };
  for (const Case& c : cases) {
    const auto left = sine(1000, c.rate, c.peak_db, 5.0);
    const std::vector<float> silent(left.size(), 0.0f);
    const auto l = analysis::loudness(left, c.both ? left : silent, static_cast<float>(c.rate));
    EXPECT_NEAR(l.integrated_lufs, c.lufs, 0.02) << c.rate << " Hz, " << c.peak_db << " dB, both " << c.both;
    EXPECT_NEAR(l.short_term_max_lufs, c.lufs, 0.02);
    EXPECT_NEAR(l.loudness_range_lu, 0.0, 0.01);
  }
}

TEST(Loudness, SilenceAndShortSignals) {
  struct Case {
    double seconds;
    double integrated, short_term_max;
  };
  // Shorter than one block is measured ungated and floors at -120.691; from one block on
  // (exactly 0.4 s included) the gate finds nothing and reads -120.
  const Case cases[] = {{0.0, -120.691, -120.691},
                        {0.2, -120.691, -120.691},
                        {0.4, -120.0, -120.0},
                        {1.0, -120.0, -120.0},
                        {10.0, -120.0, -120.0}};
  for (const Case& c : cases) {
    const std::vector<float> x(static_cast<std::size_t>(c.seconds * 48000), 0.0f);
    const auto l = analysis::loudness(x, x, 48000.0f);
    EXPECT_DOUBLE_EQ(l.integrated_lufs, c.integrated) << c.seconds << " s";
    EXPECT_DOUBLE_EQ(l.short_term_max_lufs, c.short_term_max) << c.seconds << " s";
    EXPECT_EQ(l.loudness_range_lu, 0.0);
  }
}

TEST(Loudness, ShortSignalIsMeasuredUngated) {
  const auto x = sine(1000, 48000, -20, 0.3);
  const auto l = analysis::loudness(x, x, 48000.0f);
  EXPECT_NEAR(l.integrated_lufs, -20.0, 0.1);
  EXPECT_EQ(l.short_term_max_lufs, l.integrated_lufs);
  EXPECT_EQ(l.loudness_range_lu, 0.0);
}

TEST(Loudness, GatesAndRange) {
  // Loud then quiet, 10 s each. 25 LU apart the quiet part drops out at the relative gate;
  // 10 LU apart both parts count and the range spans the two levels.
  {
    const auto x = concat(sine(1000, 48000, -20, 10), sine(1000, 48000, -45, 10));
    const auto l = analysis::loudness(x, x, 48000.0f);
    // Only the blocks that straddle the step pull it down a little.
    EXPECT_NEAR(l.integrated_lufs, -20.0, 0.1);
    EXPECT_NEAR(l.short_term_max_lufs, -20.0, 0.02);
  }
  {
    const auto x = concat(sine(1000, 48000, -20, 10), sine(1000, 48000, -30, 10));
    const auto l = analysis::loudness(x, x, 48000.0f);
    EXPECT_NEAR(l.integrated_lufs, -20.0 + 10 * std::log10(0.55), 0.1);
    EXPECT_NEAR(l.loudness_range_lu, 10.0, 0.1);
  }
  {
    // 3.5 s gives a single short-term value: no range.
    const auto x = concat(sine(1000, 48000, -20, 1.75), sine(1000, 48000, -40, 1.75));
    EXPECT_EQ(analysis::loudness(x, x, 48000.0f).loudness_range_lu, 0.0);
  }
}

TEST(Loudness, RightLongerThanLeftUsesLeftLength) {
  const auto left = sine(1000, 48000, -20, 5);
  auto right = left;
  right.resize(left.size() * 2, 1.0f);
  EXPECT_NEAR(analysis::loudness(left, right, 48000.0f).integrated_lufs, -20.0, 0.02);
}

TEST(Loudness, NonFiniteSamplesReadAsSilence) {
  auto x = sine(1000, 48000, -20, 5);
  x[1000] = std::numeric_limits<float>::quiet_NaN();
  x[2000] = std::numeric_limits<float>::infinity();
  const auto l = analysis::loudness(x, x, 48000.0f);
  EXPECT_NEAR(l.integrated_lufs, -20.0, 0.02);
  EXPECT_TRUE(std::isfinite(l.loudness_range_lu));
}

TEST(Loudness, OddSampleRatesDoNotFail) {
  for (float rate : {0.0f, 1.0f, 7.0f, std::numeric_limits<float>::quiet_NaN()}) {
    const std::vector<float> x(100, 0.5f);
    const auto l = analysis::loudness(x, x, rate);
    EXPECT_FALSE(std::isnan(l.integrated_lufs)) << rate;
  }
}

// The meter fed in blocks of any size gives the figures of one pass over the whole signal,
// and those stay what the measurement has always given for it.
TEST(Loudness, MeterFedInBlocksGivesTheFiguresOfOnePass) {
  std::vector<float> l, r;
  analysis_test::swelling(l, r);
  const analysis::Loudness whole = analysis::loudness(l, r, 44100.0f);
  EXPECT_DOUBLE_EQ(whole.integrated_lufs, -14.074912693031907);
  EXPECT_DOUBLE_EQ(whole.loudness_range_lu, 6.9560478995344663);
  EXPECT_DOUBLE_EQ(whole.short_term_max_lufs, -12.354187851219153);
  for (const std::size_t block : {1u, 7u, 4410u, 4411u, 44100u, 1000000u}) {
    SCOPED_TRACE(block);
    analysis::LoudnessMeter meter(44100.0f);
    for (std::size_t at = 0; at < l.size(); at += block) {
      const std::size_t n = std::min(block, l.size() - at);
      meter.add(std::span(l).subspan(at, n), std::span(r).subspan(at, n));
    }
    const analysis::Loudness parts = meter.result();
    EXPECT_EQ(parts.integrated_lufs, whole.integrated_lufs);
    EXPECT_EQ(parts.loudness_range_lu, whole.loudness_range_lu);
    EXPECT_EQ(parts.short_term_max_lufs, whole.short_term_max_lufs);
  }
  EXPECT_EQ(analysis::LoudnessMeter(44100.0f).result().integrated_lufs,
            analysis::loudness({}, {}, 44100.0f).integrated_lufs);
}

// FFmpeg's ebur128 filter on the same samples: an independent implementation of the standard.
TEST(Loudness, AgreesWithFfmpegEbur128) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  const test_support::TempDir dir{"tembrix-loudness"};
  const auto raw = dir / "signal.f32";
  // A stereo signal with a moving level and broadband content, so the weighting curve and
  // both gates matter: pink noise under a swelling chord, different per channel.
  const int rate = 44100;
  const std::size_t n = rate * 20;
  std::vector<float> inter(2 * n);
  unsigned seed = 12345;
  double b0 = 0, b1 = 0, b2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double white = (seed >> 8) / double(1 << 24) * 2 - 1;
    b0 = 0.99765 * b0 + white * 0.0990460;
    b1 = 0.96300 * b1 + white * 0.2965164;
    b2 = 0.57000 * b2 + white * 1.0526913;
    const double pink = (b0 + b1 + b2 + white * 0.1848) * 0.05;
    const double t = double(i) / rate;
    const double swell = t < 12 ? 0.4 * (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 0.1 * t)) : 0.01;
    inter[2 * i] = float(pink + swell * std::sin(2 * std::numbers::pi * 110 * t));
    inter[2 * i + 1] = float(0.5 * pink + swell * std::sin(2 * std::numbers::pi * 5000 * t));
  }
  {
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(inter.data()), std::streamsize(inter.size() * sizeof(float)));
  }
  const std::string cmd = "ffmpeg -hide_banner -nostats -f f32le -ar " + std::to_string(rate) +
                          " -ac 2 -i '" + raw.string() + "' -af ebur128 -f null - 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buf[4096];
  while (std::size_t got = fread(buf, 1, sizeof buf, pipe)) text.append(buf, got);
  pclose(pipe);
  const auto summary = text.rfind("Integrated loudness:");
  ASSERT_NE(summary, std::string::npos) << text;
  const auto at = text.find("I:", summary);
  ASSERT_NE(at, std::string::npos);
  const double ffmpeg_lufs = std::strtod(text.c_str() + at + 2, nullptr);

  std::vector<float> left(n), right(n);
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = inter[2 * i];
    right[i] = inter[2 * i + 1];
  }
  const auto l = analysis::loudness(left, right, float(rate));
  // FFmpeg prints one decimal.
  EXPECT_NEAR(l.integrated_lufs, ffmpeg_lufs, 0.1) << text.substr(summary);
}

}  // namespace
