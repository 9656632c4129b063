// Short-time spectra, spectral-flux onsets and the shared transient detector on generated
// signals whose hit times are known.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/analysis/spectra.h"
#include "engine/analysis/transients.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using test_signals::Drum;
using test_support::k_rate;

struct Pattern {
  std::vector<float> audio;
  std::vector<double> times;
};

// Kick, snare and hats on a busy but well separated grid over 4 s.
Pattern drum_pattern() {
  Pattern p;
  p.audio.assign(static_cast<std::size_t>(4 * k_rate), 0.0f);
  const Drum kinds[] = {Drum::kick, Drum::hat, Drum::snare, Drum::hat};
  for (int i = 0; i < 14; ++i) {
    const double t = 0.3 + 0.25 * i;
    test_signals::add_hit(p.audio, kinds[i % 4], t, k_rate);
    p.times.push_back(t);
  }
  return p;
}

TEST(Stft, FrameCountsAndMagnitudes) {
  const std::vector<float> tone = test_signals::sine(k_rate * 64 / 1024, k_rate, 0.2, 1.0);
  const auto s = analysis::stft(tone, 1024, 512);
  EXPECT_EQ(s.window, 1024u);
  EXPECT_EQ(s.hop, 512u);
  ASSERT_EQ(s.frames.size(), (tone.size() - 1024) / 512 + 1);
  ASSERT_EQ(s.frames[0].size(), 513u);
  // A full-scale sine at a bin centre reads about window / 4.
  EXPECT_NEAR(s.frames[3][64], 256.0f, 1.0f);
  EXPECT_LT(s.frames[3][200], 0.01f);
  // Far beyond full scale the square of a bin overflows; its magnitude must not.
  std::vector<float> loud = tone;
  for (float& v : loud) v *= 1e20f;
  const auto l = analysis::stft(loud, 1024, 512);
  EXPECT_NEAR(l.frames[3][64] / 1e20f, 256.0f, 1.0f);

  EXPECT_TRUE(analysis::stft(std::vector<float>(1023, 0.1f), 1024, 256).frames.empty());
  EXPECT_EQ(analysis::stft(std::vector<float>(1023, 0.1f), 1024, 256).window, 1024u);
  EXPECT_EQ(analysis::stft(std::vector<float>(1024, 0.1f), 1024, 256).frames.size(), 1u);
}

TEST(Onsets, DrumPatternWithinOneHop) {
  const Pattern p = drum_pattern();
  const auto found = analysis::onsets(p.audio, k_rate, 1.0f);
  ASSERT_EQ(found.size(), p.times.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(double(found[i]), p.times[i] * k_rate, 256.0) << "hit " << i;
  }
}

TEST(Onsets, EdgeCases) {
  // Silence, too few frames, a steady tone, non-finite samples: no onsets, no crash.
  EXPECT_TRUE(analysis::onsets(std::vector<float>(48000, 0.0f), k_rate, 1.0f).empty());
  EXPECT_TRUE(analysis::onsets({}, k_rate, 1.0f).empty());
  std::vector<float> short_hit(1791, 0.0f);
  test_signals::add_hit(short_hit, Drum::snare, 0.01, k_rate);
  EXPECT_TRUE(analysis::onsets(short_hit, k_rate, 1.0f).empty());
  EXPECT_TRUE(analysis::onsets(std::vector<float>(1, 0.5f), k_rate, 1.0f).empty());
  std::vector<float> nan_audio(48000, std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(analysis::onsets(nan_audio, k_rate, 1.0f).empty());

  // Two hits 30 ms apart make one onset; a hit at the very start is placed at sample 1 or later.
  std::vector<float> pair(static_cast<std::size_t>(k_rate), 0.0f);
  test_signals::add_hit(pair, Drum::snare, 0.02, k_rate);
  test_signals::add_hit(pair, Drum::snare, 0.5, k_rate);
  test_signals::add_hit(pair, Drum::snare, 0.53, k_rate);
  const auto found = analysis::onsets(pair, k_rate, 1.0f);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_GE(found[0], 1u);
  EXPECT_NEAR(double(found[1]), 0.5 * k_rate, 256.0);

  // A lower sensitivity never finds more.
  const Pattern p = drum_pattern();
  EXPECT_LE(analysis::onsets(p.audio, k_rate, 0.05f).size(), analysis::onsets(p.audio, k_rate, 1.0f).size());
}

TEST(Transients, DrumPatternAtAttackStarts) {
  const Pattern p = drum_pattern();
  const auto found = analysis::onset::transients(p.audio, float(k_rate), 1.0f);
  ASSERT_EQ(found.size(), p.times.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_NEAR(double(found[i]), p.times[i] * k_rate, 64.0) << "hit " << i;
    if (i > 0) {
      EXPECT_GT(found[i], found[i - 1]);
    }
  }
}

TEST(Transients, EdgeCases) {
  std::vector<float> clicks(3071, 0.0f);
  test_signals::add_hit(clicks, Drum::snare, 0.03, k_rate);
  EXPECT_TRUE(analysis::onset::transients(clicks, float(k_rate), 1.0f).empty());
  clicks.resize(3072);
  EXPECT_LE(analysis::onset::transients(clicks, float(k_rate), 1.0f).size(), 1u);
  EXPECT_TRUE(analysis::onset::transients(std::vector<float>(48000, 0.0f), float(k_rate), 1.0f).empty());
  EXPECT_TRUE(analysis::onset::transients(std::vector<float>(48000, 1e-7f), float(k_rate), 1.0f).empty());
  EXPECT_TRUE(analysis::onset::transients(test_signals::sine(440, k_rate, 2.0), float(k_rate), 1.0f).empty());
  // Two hits 30 ms apart: one transient. NaN sensitivity acts as the lowest.
  std::vector<float> pair(static_cast<std::size_t>(k_rate), 0.0f);
  test_signals::add_hit(pair, Drum::snare, 0.3, k_rate);
  test_signals::add_hit(pair, Drum::snare, 0.33, k_rate);
  EXPECT_EQ(analysis::onset::transients(pair, float(k_rate), 1.0f).size(), 1u);
  EXPECT_LE(analysis::onset::transients(pair, float(k_rate), std::nanf("")).size(), 1u);
}

}  // namespace
