// Beat tracking on click trains and drum patterns whose beats are known.
#include "engine/analysis/beat.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using test_support::k_rate;

// Runs the beat tracker on synthetic audio whose beat times are known and checks tempo, beat
// positions, downbeats and the cases that give no result. The tests share no state: each builds
// its own signal at k_rate and passes it to track. The result is optional, so each test that reads
// it asserts has_value first.
TEST(BeatTrack, ClickTrainTempoAndBeats) {
  struct Case {
    double bpm;
    double seconds;
  };
  for (const Case c : {Case{120, 10}, Case{96, 12}, Case{140, 10}}) {
    SCOPED_TRACE(c.bpm);
    const double first = 0.25;
    const auto audio = test_signals::click_train(c.bpm, k_rate, c.seconds, first);
    const auto t = analysis::beat::track(audio, analysis::beat::Options{}, float(k_rate));
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(t->bpm, c.bpm, 0.5);
    EXPECT_GT(t->confidence, 0.8);
    EXPECT_NEAR(t->drift_percent, 0.0, 1.0);
    ASSERT_GE(t->beats.size(), 4u);
    const double period = 60.0 / c.bpm;
    for (double b : t->beats) {
      // Snaps to the nearest grid beat, so a skipped beat passes but an off-grid one fails. At 120
      // BPM the period is 0.5 s: a beat at 1.26 s gives k = 2 and an expected 1.25 s.
      const double k = std::round((b - first) / period);
      EXPECT_NEAR(b, first + k * period, 0.02);
    }
    ASSERT_EQ(t->tempo_curve.size(), t->beats.size());
    // Two detections of one click would both pass the grid check above; the minimum spacing
    // catches them, and also any beats out of order.
    for (std::size_t i = 1; i < t->beats.size(); ++i) EXPECT_GE(t->beats[i] - t->beats[i - 1], 0.05);
  }
}

TEST(BeatTrack, DownbeatsFollowTheKick) {
  // Kick on beat 1 of each bar, snare on the other beats.
  std::vector<float> audio(static_cast<std::size_t>(12 * k_rate), 0.0f);
  for (int i = 0; i < 23; ++i) {
    const double t = 0.5 + 0.5 * i;
    test_signals::add_hit(audio, i % 4 == 0 ? test_signals::Drum::kick : test_signals::Drum::snare, t,
                          k_rate);
  }
  const auto t = analysis::beat::track(audio, analysis::beat::Options{}, float(k_rate));
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(t->bpm, 120, 1.0);
  ASSERT_FALSE(t->downbeats.empty());
  // Downbeats are indices into beats, not times.
  for (std::size_t i : t->downbeats) {
    // A beat at 2.5 s gives k = 4, a kick; one at 3.0 s gives k = 5, a snare, and would fail.
    const double k = std::round((t->beats[i] - 0.5) / 0.5);
    EXPECT_EQ(static_cast<int>(k) % 4, 0) << t->beats[i];
  }
  EXPECT_GT(t->downbeat_confidence, 0.0);

  analysis::beat::Options one;
  // With one beat per bar every beat is a downbeat, and the confidence must be exactly zero.
  one.beats_per_bar = 1;
  const auto every = analysis::beat::track(audio, one, float(k_rate));
  ASSERT_TRUE(every.has_value());
  EXPECT_EQ(every->downbeats.size(), every->beats.size());
  EXPECT_EQ(every->downbeat_confidence, 0.0);
}

TEST(BeatTrack, NoResultWithoutASteadyBeat) {
  EXPECT_FALSE(analysis::beat::track({}, analysis::beat::Options{}, float(k_rate)).has_value());
  EXPECT_FALSE(analysis::beat::track(std::vector<float>(1, 0.5f), analysis::beat::Options{}, float(k_rate))
                   .has_value());
  // The clicks are perfectly regular here, so it is the 2.5 s length that rules out a result.
  EXPECT_FALSE(analysis::beat::track(test_signals::click_train(120, k_rate, 2.5), analysis::beat::Options{},
                                     float(k_rate))
                   .has_value());
  const auto silent = analysis::beat::track(std::vector<float>(static_cast<std::size_t>(5 * k_rate), 0.0f),
                                            analysis::beat::Options{}, float(k_rate));
  EXPECT_FALSE(silent.has_value());
  std::vector<float> nan_audio(static_cast<std::size_t>(5 * k_rate), std::nanf(""));
  EXPECT_FALSE(analysis::beat::track(nan_audio, analysis::beat::Options{}, float(k_rate)).has_value());
}

}  // namespace
