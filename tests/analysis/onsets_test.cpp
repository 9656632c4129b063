// Short-time spectra, spectral-flux onsets and the shared transient detector on generated
// signals whose hit times are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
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

// A struck or plucked harmonic note added into `out`: six partials, the higher ones dying
// sooner, rising over `attack_s`, decaying with `decay_s`, ending with a 50 ms fade.
void add_note(std::vector<float>& out, double at_s, double hz, double amp, double attack_s, double decay_s,
              double length_s) {
  const auto start = static_cast<std::size_t>(at_s * k_rate);
  const std::size_t n = std::min(static_cast<std::size_t>(length_s * k_rate), out.size() - start);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / k_rate;
    const double env = amp * std::exp(-t / decay_s) * std::min(1.0, t / attack_s) *
                       std::min(1.0, double(n - i) / (0.05 * k_rate));
    double v = 0.0;
    for (int h = 1; h <= 6; ++h)
      v += std::sin(2.0 * std::numbers::pi * hz * h * t) * std::exp(-t * h * 0.7) / h;
    out[start + i] += static_cast<float>(env * v);
  }
}

// The signal as a 16-bit file holds it, with ±1 LSB of triangular dither from `seed`.
std::vector<float> dithered16(std::vector<float> x, std::uint32_t seed) {
  auto uniform = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (float& v : x) v = static_cast<float>(std::round(v * 32767.0 + uniform() + uniform()) / 32767.0);
  return x;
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

// Plucks, struck chords and soft attacks, each case as written and as a dithered 16-bit
// file (the dither must move nothing): every note found near its start, and nothing else
// but for two cases. The low bass's partials lie closer than one frame resolves, and as they
// beat a note may read as struck twice; the soft notes stop at full level, and the last
// one's fade into silence may read as a change.
TEST(Onsets, NotesAtTheirStarts) {
  struct Case {
    const char* name;
    std::vector<double> hz;  // one note per entry, or one chord of them with `chord`
    double first_s, every_s, amp, attack_s, decay_s, length_s;
    bool chord = false;
    std::size_t extra = 0;  // onsets allowed besides the notes'
  };
  const Case cases[] = {
      {"bass plucks", {41.2, 55, 61.7, 73.4, 82.4, 55, 49}, 0.2, 0.38, 0.4, 0.002, 0.5, 0.6, false, 2},
      {"guitar plucks", {196, 247, 294, 392, 330, 262, 220}, 0.15, 0.4, 0.3, 0.001, 0.4, 1.0},
      {"piano chords", {130.8, 174.6, 196, 146.8, 261.6}, 0.3, 0.7, 0.15, 0.004, 0.9, 1.5, true},
      {"soft attacks", {220, 247, 262, 294, 330}, 0.25, 0.5, 0.3, 0.03, 2.0, 0.45, false, 1},
      {"quiet plucks", {330, 330, 330}, 0.3, 0.5, 0.01, 0.002, 0.3, 0.45},
  };
  for (const Case& c : cases) {
    std::vector<float> audio(
        static_cast<std::size_t>((c.first_s + c.every_s * double(c.hz.size()) + 0.8) * k_rate));
    std::vector<double> starts;
    for (std::size_t i = 0; i < c.hz.size(); ++i) {
      const double at = c.first_s + c.every_s * double(i);
      starts.push_back(at);
      for (double ratio : c.chord ? std::vector<double>{1.0, 1.26, 1.498} : std::vector<double>{1.0})
        add_note(audio, at, c.hz[i] * ratio, c.amp, c.attack_s, c.decay_s, c.length_s);
    }
    const auto found = analysis::onsets(audio, k_rate, 1.0f);
    EXPECT_GE(found.size(), starts.size()) << c.name;
    EXPECT_LE(found.size(), starts.size() + c.extra) << c.name;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const bool near = std::any_of(found.begin(), found.end(), [&](std::uint64_t at) {
        return std::abs(double(at) - starts[i] * k_rate) <= 512.0;
      });
      EXPECT_TRUE(near) << c.name << " note " << i;
    }
    EXPECT_EQ(analysis::onsets(dithered16(audio, 3), k_rate, 1.0f), found) << c.name;
  }
}

// A steady tone has no onset but (at most) its start, whatever its pitch and level, as
// written or with dither; nor does a low drone under hits, where the hits are found.
TEST(Onsets, ASteadyToneHasNoOnsetButItsStart) {
  struct Case {
    double hz, amp;
  };
  const Case tones[] = {{30, 0.9}, {55, 0.2}, {76, 0.2}, {76, 0.9}, {110, 0.2}, {440, 0.2}, {1000, 0.5}};
  for (const Case& c : tones) {
    const auto tone = test_signals::sine(c.hz, k_rate, 2.0, c.amp);
    for (std::uint32_t seed : {1u, 2u}) {
      const auto found = analysis::onsets(dithered16(tone, seed), k_rate, 1.0f);
      const std::string what =
          std::to_string(c.hz) + " Hz at " + std::to_string(c.amp) + ", seed " + std::to_string(seed);
      EXPECT_LE(found.size(), 1u) << what;
      if (!found.empty()) {
        EXPECT_LT(found[0], 0.05 * k_rate) << what;
      }
    }
  }
  std::vector<float> drone = dithered16(test_signals::sine(76, k_rate, 3.0, 0.2), 1);
  for (int i = 0; i < 5; ++i) test_signals::add_hit(drone, Drum::snare, 0.4 + 0.5 * i, k_rate, 0.3);
  const auto hits = analysis::onsets(drone, k_rate, 1.0f);
  ASSERT_EQ(hits.size(), 5u);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_NEAR(double(hits[i]), (0.4 + 0.5 * double(i)) * k_rate, 256.0);
  }
}

TEST(Transients, DrumPatternAtAttackStarts) {
  const Pattern p = drum_pattern();
  const auto found = stretch::onset::transients(p.audio, float(k_rate), 1.0f);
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
  EXPECT_TRUE(stretch::onset::transients(clicks, float(k_rate), 1.0f).empty());
  clicks.resize(3072);
  EXPECT_LE(stretch::onset::transients(clicks, float(k_rate), 1.0f).size(), 1u);
  EXPECT_TRUE(stretch::onset::transients(std::vector<float>(48000, 0.0f), float(k_rate), 1.0f).empty());
  EXPECT_TRUE(stretch::onset::transients(std::vector<float>(48000, 1e-7f), float(k_rate), 1.0f).empty());
  EXPECT_TRUE(stretch::onset::transients(test_signals::sine(440, k_rate, 2.0), float(k_rate), 1.0f).empty());
  // Two hits 30 ms apart: one transient. NaN sensitivity acts as the lowest.
  std::vector<float> pair(static_cast<std::size_t>(k_rate), 0.0f);
  test_signals::add_hit(pair, Drum::snare, 0.3, k_rate);
  test_signals::add_hit(pair, Drum::snare, 0.33, k_rate);
  EXPECT_EQ(stretch::onset::transients(pair, float(k_rate), 1.0f).size(), 1u);
  EXPECT_LE(stretch::onset::transients(pair, float(k_rate), std::nanf("")).size(), 1u);
}

}  // namespace
