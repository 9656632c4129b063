// Cutting recordings into Chop cuts and crate records into Salvage cuts, on generated
// material whose notes, attacks and beats are known.

#include "engine/process/chop_cut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/analysis/pitch.h"
#include "engine/analysis/spectra.h"
#include "engine/content/crate.h"
#include "engine/process/salvage_cut.h"
#include "tests/support/signals.h"

namespace {

using dsp::chop::Slice;
constexpr float k_cut_rate = 48000;

// Sung notes: harmonic tones with sharp (0.5 ms) attacks and a consonant at the given times
// (seconds), each `len` long.
std::vector<float> sung(const std::vector<std::pair<double, int>>& notes, double len, double total) {
  std::vector<float> out(static_cast<std::size_t>(total * k_cut_rate), 0.0f);
  for (const auto& [at, midi] : notes) {
    const double hz = 440.0 * std::exp2((midi - 69) / 12.0);
    const auto a = static_cast<std::size_t>(at * k_cut_rate);
    const auto n = static_cast<std::size_t>(len * k_cut_rate);
    for (std::size_t i = 0; i < n && a + i < out.size(); ++i) {
      const double t = static_cast<double>(i) / k_cut_rate;
      const double env = std::min({1.0, t / 0.0005, (len - t) / 0.01});
      double v = 0;
      for (int h = 1; h <= 4; ++h) v += std::sin(2 * std::numbers::pi * hz * h * t) / h;
      out[a + i] += static_cast<float>(0.3 * env * v);
    }
    // A short consonant ahead of the vowel, as a sung "t" has.
    const std::vector<float> burst = test_signals::noise(static_cast<std::size_t>(0.008 * k_cut_rate), 0.2,
                                                         static_cast<std::uint32_t>(midi));
    for (std::size_t i = 0; i < burst.size() && a + i < out.size(); ++i) out[a + i] += burst[i];
  }
  return out;
}

TEST(ChopCut, NotesLandOnTheirAttacksWithTheirPitch) {
  const std::vector<std::pair<double, int>> notes = {{0.30, 60}, {0.90, 64}, {1.50, 67}, {2.10, 72}};
  const std::vector<float> x = sung(notes, 0.45, 2.8);
  const std::vector<Slice> cuts = dsp::chop::slice_audio(x, dsp::chop::Notes{}, 16, k_cut_rate);
  ASSERT_EQ(cuts.size(), notes.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_NEAR(cuts[i].s, notes[i].first, 0.005) << i;
    ASSERT_TRUE(cuts[i].pitch) << i;
    EXPECT_NEAR(*cuts[i].pitch, notes[i].second, 0.5) << i;
    EXPECT_EQ(cuts[i].gain_db, 0.0f);
    if (i > 0) {
      EXPECT_GE(cuts[i].s, cuts[i - 1].e);
    }  // time order, no overlap
  }
}

TEST(ChopCut, AttacksOfDrumsLandWithinFiveMilliseconds) {
  std::vector<float> x(static_cast<std::size_t>(2.5 * k_cut_rate), 0.0f);
  const std::vector<double> hits = {0.25, 0.75, 1.25, 1.75};
  for (double at : hits) test_signals::add_hit(x, test_signals::Drum::snare, at, k_cut_rate);
  const std::vector<Slice> cuts = dsp::chop::slice_audio(x, dsp::chop::Transients{}, 16, k_cut_rate);
  ASSERT_EQ(cuts.size(), hits.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_NEAR(cuts[i].s, hits[i], 0.005) << i;
  }
}

TEST(ChopCut, TwoSungNotesAreCutByTransients) {
  const std::vector<float> x = sung({{0.3, 60}, {1.0, 67}}, 0.5, 1.8);
  const auto by_notes = dsp::chop::slice_audio(x, dsp::chop::Notes{}, 16, k_cut_rate);
  EXPECT_FALSE(by_notes.empty());
  EXPECT_EQ(by_notes, dsp::chop::slice_audio(x, dsp::chop::Transients{}, 16, k_cut_rate));
}

TEST(ChopCut, GridStepsAndLimits) {
  const std::vector<float> x = test_signals::noise(static_cast<std::size_t>(4 * k_cut_rate), 0.3);
  struct Case {
    double beats, bpm;
    std::size_t wanted, count;
    double length;
  };
  const Case cases[] = {
      {0.5, 120, 48, 16, 0.25},  // 12000 samples
      {0.5, 5, 48, 3, 1.5},      // the tempo is taken as 20
      {0, 120, 48, 0, 0},        // a step of 0.0625 beats: every cut shorter than 60 ms
      {0.125, 120, 100, 48, 0.0625},
      {0.5, 120, 0, 1, 0.25},
      {1e300, 120, 48, 1, 4.0},  // a step longer than the recording: one cut of all of it
  };
  for (const Case& c : cases) {
    const auto cuts = dsp::chop::slice_audio(x, dsp::chop::Grid{c.beats, c.bpm}, c.wanted, k_cut_rate);
    EXPECT_EQ(cuts.size(), c.count) << c.beats << " " << c.bpm;
    if (!cuts.empty()) {
      EXPECT_NEAR(cuts[0].e - cuts[0].s, c.length, 0.003);
    }
  }
  for (const dsp::chop::How& how :
       {dsp::chop::How{dsp::chop::Notes{}}, dsp::chop::How{dsp::chop::Transients{}},
        dsp::chop::How{dsp::chop::Grid{}}})
    EXPECT_TRUE(dsp::chop::slice_audio({}, how, 16, k_cut_rate).empty());
  // A cut must be longer than 60 ms (2880 samples): exactly 60 ms goes, a sample more stays.
  for (const auto& [samples, count] : {std::pair<std::size_t, std::size_t>{2880, 0}, {2881, 1}}) {
    const std::vector<float> y(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(samples));
    EXPECT_EQ(dsp::chop::slice_audio(y, dsp::chop::Grid{1e300, 120}, 16, k_cut_rate).size(), count)
        << samples;
  }
}

// Audio that swells in without an attack before the first hit gets a cut of its own, from
// where it first rises above 3 % of the peak up to that hit.
TEST(ChopCut, AudioBeforeALateFirstAttackIsCutToo) {
  std::vector<float> x(static_cast<std::size_t>(2.0 * k_cut_rate), 0.0f);
  const auto from = static_cast<std::size_t>(0.3 * k_cut_rate),
             to = static_cast<std::size_t>(1.0 * k_cut_rate);
  for (std::size_t i = from; i < to; ++i) {
    const double t = static_cast<double>(i - from) / k_cut_rate;
    x[i] = static_cast<float>(0.2 * std::min(1.0, t / 0.2) * std::sin(2 * std::numbers::pi * 220.0 * t));
  }
  test_signals::add_hit(x, test_signals::Drum::snare, 1.0, k_cut_rate);
  const std::vector<std::uint64_t> hits = analysis::onsets(x, k_cut_rate, 1.0f);
  ASSERT_FALSE(hits.empty());
  ASSERT_GT(static_cast<double>(hits.front()) / k_cut_rate, 0.9);  // the swell itself has no attack
  float peak = 0;
  for (float v : x) peak = std::max(peak, std::abs(v));
  std::size_t rise = 0;
  while (std::abs(x[rise]) <= 0.03f * peak) ++rise;
  const auto cuts = dsp::chop::slice_audio(x, dsp::chop::Transients{}, 16, k_cut_rate);
  ASSERT_GE(cuts.size(), 2u);
  EXPECT_NEAR(cuts[0].s, static_cast<double>(rise) / k_cut_rate, 0.0021);
  EXPECT_LE(cuts[0].e, static_cast<double>(hits.front()) / k_cut_rate);
  EXPECT_NEAR(cuts[1].s, static_cast<double>(hits.front()) / k_cut_rate, 0.0021);
}

TEST(ChopCut, TheQuietestCutsGoAndSilenceNeverCuts) {
  // 20 half-second steps of rising level, two of them silent.
  std::vector<float> x;
  for (int k = 0; k < 20; ++k) {
    const float amp = k == 3 || k == 11 ? 0.0f : 0.05f + 0.02f * static_cast<float>(k);
    for (float v : test_signals::noise(static_cast<std::size_t>(0.5 * k_cut_rate), amp,
                                       static_cast<std::uint32_t>(k + 1)))
      x.push_back(v);
  }
  const auto all = dsp::chop::slice_audio(x, dsp::chop::Grid{1, 120}, 48, k_cut_rate);
  ASSERT_EQ(all.size(), 18u);
  const auto best = dsp::chop::slice_audio(x, dsp::chop::Grid{1, 120}, 14, k_cut_rate);
  ASSERT_EQ(best.size(), 14u);
  EXPECT_NEAR(best.front().s, 5 * 0.5, 0.003);  // steps 0, 1, 2 and 4 were the quietest left
  for (std::size_t i = 1; i < best.size(); ++i) EXPECT_LT(best[i - 1].s, best[i].s);
}

TEST(ChopCut, PitchIsTheUpperMedianOfEnoughVoicedFrames) {
  analysis::PitchTrack track;
  track.hop = 256;
  track.hz.assign(10, 0.0f);
  track.hz[1] = 440.0f;
  track.hz[2] = 880.0f;
  EXPECT_FALSE(dsp::chop::pitch_of(track, 0, 2560));
  track.hz[5] = 220.0f;
  track.hz[7] = 261.6256f;
  const auto p = dsp::chop::pitch_of(track, 0, 2560);
  ASSERT_TRUE(p);
  EXPECT_NEAR(*p, 69.0f, 0.01f);  // 57, 60, 69, 81: the third smallest
}

dsp::salvage::Record record_of(std::size_t beats, double beat_len) {
  dsp::salvage::Record r;
  r.id = "001-test";
  for (std::size_t i = 0; i < beats; ++i) r.beats.push_back(static_cast<double>(i) * beat_len);
  for (std::size_t i = 0; i < beats; i += 4) r.downbeats.push_back(i);
  r.seconds = static_cast<double>(beats) * beat_len;
  return r;
}

TEST(SalvageCut, LoudestWindowAndTies) {
  const dsp::salvage::Record r = record_of(32, 0.5);  // 8 bars of 2 s
  std::vector<float> x(static_cast<std::size_t>(16 * k_cut_rate), 0.1f);
  EXPECT_EQ(dsp::salvage::loudest_window(r, x, 4, k_cut_rate), 0u);  // equal windows: the earliest
  for (std::size_t i = static_cast<std::size_t>(8 * k_cut_rate);
       i < static_cast<std::size_t>(12 * k_cut_rate); ++i)
    x[i] = 0.5f;
  EXPECT_EQ(dsp::salvage::loudest_window(r, x, 2, k_cut_rate), 16u);
  EXPECT_EQ(dsp::salvage::loudest_window(r, x, 8, k_cut_rate), 0u);  // no more bars than asked
}

TEST(SalvageCut, CutsByBeatsHalvesAndBars) {
  const dsp::salvage::Record r = record_of(16, 0.5);  // 8 s
  const std::vector<float> x = test_signals::noise(static_cast<std::size_t>(8 * k_cut_rate), 0.3);
  using dsp::salvage::Cut;
  struct Case {
    Cut how;
    std::uint64_t start;
    std::size_t wanted, count;
    double first_s, first_e;
  };
  const Case cases[] = {
      {Cut::Beats, 4, 4, 4, 2.0, 2.5},
      {Cut::Beats, 15, 16, 2, 7.0, 7.5},  // the last beat: from beat 14, later beats past the end
      {Cut::Halves, 2, 3, 3, 1.0, 1.25},
      {Cut::Bars, 4, 16, 3, 2.0, 4.0},
      {Cut::Bars, 15, 16, 4, 0.0, 2.0},  // past the last bar: from the first again
      {Cut::Beats, 0, 0, 1, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    const auto cuts = dsp::salvage::cut(r, x, c.how, c.start, c.wanted, k_cut_rate);
    ASSERT_EQ(cuts.size(), c.count) << static_cast<int>(c.how) << " " << c.start;
    EXPECT_NEAR(cuts[0].s, c.first_s, 1e-9);
    EXPECT_NEAR(cuts[0].e, c.first_e, 1e-9);
  }
  const auto halves = dsp::salvage::cut(r, x, Cut::Halves, 2, 3, k_cut_rate);
  EXPECT_NEAR(halves[1].s, 1.25, 1e-9);
  EXPECT_NEAR(halves[2].e, 1.75, 1e-9);
}

// The catalogue keeps downbeats as a crate gives them: one past the beats lies on the average
// beat after the last, and a bar that does not move forward is no cut.
TEST(SalvageCut, DownbeatsPastTheBeatsOrBackwards) {
  dsp::salvage::Record r = record_of(16, 0.5);  // 8 s
  r.downbeats = {0, 8, 4, 40};
  const std::vector<float> x = test_signals::noise(static_cast<std::size_t>(8 * k_cut_rate), 0.3);
  const auto cuts = dsp::salvage::cut(r, x, dsp::salvage::Cut::Bars, 0, 16, k_cut_rate);
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_NEAR(cuts[0].e, 4.0, 1e-9);
  EXPECT_NEAR(cuts[1].s, 2.0, 1e-9);
  EXPECT_NEAR(cuts[1].e, 8.0, 1e-9);  // beat 40 lies past the record's end
  const std::uint64_t at = dsp::salvage::loudest_window(r, x, 1, k_cut_rate);
  EXPECT_NE(std::find(r.downbeats.begin(), r.downbeats.end(), at), r.downbeats.end());
}

TEST(SalvageCut, OneBeatRecordsAreCutByAttacks) {
  dsp::salvage::Record r = record_of(1, 0.5);
  std::vector<float> x(static_cast<std::size_t>(2 * k_cut_rate), 0.0f);
  for (double at : {0.2, 0.8, 1.4}) test_signals::add_hit(x, test_signals::Drum::snare, at, k_cut_rate);
  EXPECT_EQ(dsp::salvage::cut(r, x, dsp::salvage::Cut::Beats, 0, 16, k_cut_rate).size(), 3u);
}

}  // namespace
