// Pitch tracking and sung notes on tones, glides and vibrato with known pitch.
#include "engine/analysis/pitch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/signals.h"

namespace {

double cents(double hz, double ref) { return 1200.0 * std::log2(hz / ref); }

TEST(PitchTrack, SteadyTonesToTheCent) {
  struct Case {
    double hz;
    double rate;
  };
  for (const Case c : {Case{220, 44100}, Case{440, 48000}, Case{98, 48000}, Case{1000, 44100}}) {
    SCOPED_TRACE(c.hz);
    const auto t = analysis::pitch_track(test_signals::sine(c.hz, c.rate, 1.0), float(c.rate));
    EXPECT_EQ(t.hop, 256u);
    ASSERT_GT(t.hz.size(), 100u);
    for (float v : t.hz) EXPECT_NEAR(cents(v, c.hz), 0.0, 5.0) << v;
  }
}

// A quiet tone riding on a large offset: the lags are told apart by sample differences, so the
// offset costs no precision (an energy-minus-correlation form loses the tone in rounding).
TEST(PitchTrack, QuietToneOnAnOffset) {
  struct Case {
    double hz;
    float offset;
    double amp;
  };
  for (const Case c : {Case{220, 0.5f, 0.002}, Case{330, -0.9f, 0.001}, Case{150, 4.0f, 0.01}}) {
    SCOPED_TRACE(c.hz);
    std::vector<float> x = test_signals::sine(c.hz, 44100, 1.0, c.amp);
    for (float& v : x) v += c.offset;
    const auto t = analysis::pitch_track(x, 44100);
    ASSERT_GT(t.hz.size(), 100u);
    for (float v : t.hz) EXPECT_NEAR(cents(v, c.hz), 0.0, 5.0) << v;
  }
}

// A frame's value depends on its own samples only: the same audio read from a later start gives
// the same values to the bit, through tones, a glide and silent gaps between them.
TEST(PitchTrack, AFrameReadsOnlyItsOwnSamples) {
  std::vector<float> x;
  for (const double hz : {196.0, 0.0, 523.25, 0.0, 82.0}) {
    const std::vector<float> part =
        hz > 0 ? test_signals::sine(hz, 44100, 0.4) : std::vector<float>(3000, 0.0f);
    x.insert(x.end(), part.begin(), part.end());
  }
  for (std::size_t i = 0; i < 20000; ++i) {
    const double t = double(i) / 44100;
    x.push_back(0.5f * float(std::sin(2 * M_PI * (300 * t + 400 * t * t))));
  }
  const auto whole = analysis::pitch_track(x, 44100);
  for (const std::size_t skip : {1u, 3u, 7u, 50u}) {
    SCOPED_TRACE(skip);
    const std::vector<float> later(x.begin() + std::ptrdiff_t(skip * 256), x.end());
    const auto part = analysis::pitch_track(later, 44100);
    ASSERT_EQ(part.hz.size() + skip, whole.hz.size());
    // The first value of each track has no left neighbour in the median.
    for (std::size_t j = 1; j < part.hz.size(); ++j) ASSERT_EQ(part.hz[j], whole.hz[j + skip]) << j;
  }
}

TEST(PitchTrack, FramesAndEdges) {
  EXPECT_TRUE(analysis::pitch_track({}, 44100).hz.empty());
  EXPECT_TRUE(analysis::pitch_track(std::vector<float>(1, 0.5f), 44100).hz.empty());
  EXPECT_EQ(analysis::pitch_track(std::vector<float>(2, 0.5f), 44100).hz.size(), 1u);
  EXPECT_EQ(analysis::pitch_track(test_signals::sine(220, 44100, 2047.0 / 44100), 44100).hz.size(), 1u);
  EXPECT_EQ(analysis::pitch_track(std::vector<float>(4096, 0.0f), 44100).hz.size(), 9u);
  // A loud frame shorter than twice the shortest lag (40 at 44.1 kHz, 87 at 96 kHz) has no lag
  // to search: one unvoiced frame, nothing read or written past the lag tables.
  struct Short {
    double seconds;
    float rate;
  };
  for (const Short c :
       {Short{40.0 / 44100, 44100}, Short{81.0 / 44100, 44100}, Short{150.0 / 96000, 96000}}) {
    SCOPED_TRACE(c.seconds * c.rate);
    const auto t = analysis::pitch_track(test_signals::sine(3000, c.rate, c.seconds), c.rate);
    ASSERT_EQ(t.hz.size(), 1u);
    EXPECT_EQ(t.hz[0], 0.0f);
  }
  // Silence and very quiet frames are unvoiced; NaN samples read as silence.
  for (float v : analysis::pitch_track(std::vector<float>(8192, 0.0f), 44100).hz) EXPECT_EQ(v, 0.0f);
  for (float v : analysis::pitch_track(test_signals::sine(220, 44100, 0.5, 0.0005), 44100).hz)
    EXPECT_EQ(v, 0.0f);
  for (float v : analysis::pitch_track(std::vector<float>(8192, std::nanf("")), 44100).hz) EXPECT_EQ(v, 0.0f);
  // Noise has no clear pitch in most frames and never a value outside the searched range.
  for (float v : analysis::pitch_track(test_signals::noise(44100), 44100).hz) {
    EXPECT_TRUE(v == 0.0f || (v > 60.0f && v < 1140.0f)) << v;
  }
}

TEST(SungNotes, TonesGlidesAndVibrato) {
  const float rate = 44100;
  // 30 cents sharp of A4, and 60 cents sharp (nearest is then A#4).
  for (const auto& [offset, midi, from_semitone] :
       {std::tuple{30.0, 69, 30.0}, std::tuple{60.0, 70, -40.0}}) {
    const double hz = 440.0 * std::pow(2.0, offset / 1200.0);
    const auto notes =
        analysis::notes_from_pitch(analysis::pitch_track(test_signals::sine(hz, rate, 1.0), rate), rate);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].midi, midi);
    EXPECT_NEAR(notes[0].cents_from_semitone, from_semitone, 3.0);
    EXPECT_NEAR(notes[0].sung_midi, 69.0 + offset / 100.0, 0.03);
    EXPECT_LT(notes[0].vibrato_cents, 3.0f);
    EXPECT_EQ(notes[0].start, notes[0].start_frame * 256);
  }
  // A slow glide of a semitone stays one note; held notes joined by a quick glide of a fifth
  // split into two, in time order and without overlap.
  const auto slow =
      analysis::notes_from_pitch(analysis::pitch_track(test_signals::glide(220, 233, rate, 1.0), rate), rate);
  EXPECT_EQ(slow.size(), 1u);
  std::vector<float> phrase = test_signals::glide(220, 220, rate, 0.5);
  for (const auto& part :
       {test_signals::glide(220, 330, rate, 0.03), test_signals::glide(330, 330, rate, 0.5)}) {
    phrase.insert(phrase.end(), part.begin(), part.end());
  }
  const auto two = analysis::notes_from_pitch(analysis::pitch_track(phrase, rate), rate);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_GE(two[1].start_frame, two[0].end_frame);
  EXPECT_EQ(two[0].midi, 57);
  EXPECT_EQ(two[1].midi, 64);
  // Vibrato of ±40 cents at 5.5 Hz stays one note with a clear depth.
  const auto vib = analysis::notes_from_pitch(
      analysis::pitch_track(test_signals::vibrato(330, 40, 5.5, rate, 1.5), rate), rate);
  ASSERT_EQ(vib.size(), 1u);
  EXPECT_NEAR(vib[0].sung_midi, 12.0 * std::log2(330.0 / 440.0) + 69.0, 0.3);
  EXPECT_GT(vib[0].vibrato_cents, 15.0f);
  EXPECT_LT(vib[0].vibrato_cents, 40.0f);
}

TEST(SungNotes, RunLengthsAndSmoothing) {
  const float rate = 44100;  // shortest note: 12 frames
  analysis::PitchTrack t;
  t.hz.assign(11, 440.0f);
  EXPECT_TRUE(analysis::notes_from_pitch(t, rate).empty());
  t.hz.assign(12, 440.0f);
  ASSERT_EQ(analysis::notes_from_pitch(t, rate).size(), 1u);
  EXPECT_EQ(analysis::notes_from_pitch(t, rate)[0].end, 12u * 256u);
  // A jump of a whole tone splits, with unvoiced frames closing a run.
  t.hz.assign(40, 440.0f);
  for (std::size_t i = 20; i < 40; ++i) t.hz[i] = 493.88f;
  t.hz.insert(t.hz.end(), {0.0f, 0.0f});
  const auto two = analysis::notes_from_pitch(t, rate);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].start_frame, 20u);
  EXPECT_EQ(two[1].midi, 71);

  const std::vector<float> curve = {0, 0, 0, 30, 0, 0, 0};
  const auto slow = analysis::slow_part(curve, 256, 44100);  // radius 15: the whole list
  for (float v : slow) EXPECT_NEAR(v, 30.0f / 7.0f, 1e-5f);
}

}  // namespace
