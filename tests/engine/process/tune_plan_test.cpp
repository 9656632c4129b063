// The pitch-correction plan on hand-made pitch tracks: scale snapping, tolerance, strength,
// drift and vibrato reshaping, note edits, the time map and the per-frame ratios.
#include "engine/process/tune_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/rate.h"

namespace {

using test_support::k_rate;
constexpr std::uint64_t k_hop = 256;
const std::vector<std::uint64_t> k_major = {0, 2, 4, 5, 7, 9, 11};

float hz_of(float midi) { return 440.0f * std::exp2((midi - 69.0f) / 12.0f); }

// One steady sung note over frames [10, 60) of a 100-frame track, optionally with vibrato.
struct OneNote {
  analysis::PitchTrack track;
  std::vector<analysis::SungNote> notes;

  explicit OneNote(float midi, float vibrato_semitones = 0) {
    track.hop = k_hop;
    track.hz.assign(100, 0.0f);
    for (std::size_t f = 10; f < 60; ++f) {
      track.hz[f] = hz_of(midi + vibrato_semitones * std::sin(static_cast<float>(f)));
    }
    analysis::SungNote n;
    n.start_frame = 10;
    n.end_frame = 60;
    n.start = 10 * k_hop;
    n.end = 60 * k_hop;
    n.sung_midi = midi;
    n.midi = static_cast<std::int32_t>(std::lround(midi));
    notes.push_back(n);
  }

  process::TunePlan plan(const model::TuneState& tune, unsigned key = 0,
                         const std::vector<std::uint64_t>& scale = k_major) const {
    return process::plan_tune(track, notes, 100 * k_hop, key, scale, tune, k_rate);
  }
};

model::TuneState settings(double strength = 1.0, double tolerance = 8.0, double vibrato = 1.0) {
  model::TuneState t;
  t.strength = strength;
  t.tolerance_cents = tolerance;
  t.vibrato = vibrato;
  return t;
}

bool any_ratio_moved(const process::TunePlan& plan) {
  for (float r : plan.ratio) {
    if (std::fabs(r - 1.0f) > 1e-6f) return true;
  }
  return false;
}

TEST(TunePlan, TargetsAndShifts) {
  struct Case {
    const char* what;
    float sung;
    unsigned key;
    std::vector<std::uint64_t> scale;
    model::TuneState tune;
    float target;
    bool changed;
  };
  model::TuneState forced = settings(0.0);  // no strength: only an edit's pitch moves the note
  forced.notes.push_back({.index = 0, .pitch = 62.0});
  const std::vector<Case> cases = {
      {"nearest in C major", 60.4f, 0, k_major, settings(), 60.0f, true},
      {"half strength", 60.4f, 0, k_major, settings(0.5), 60.2f, true},
      {"tie goes to the lower note", 60.5f, 0, {0, 1}, settings(), 60.0f, true},
      {"nothing in the scale nearby: the rounding", 60.2f, 0, {6}, settings(), 60.0f, true},
      {"key moves the scale", 61.3f, 2, {0, 2, 4}, settings(), 62.0f, true},
      {"within tolerance", 60.05f, 0, k_major, settings(1.0, 8.0), 60.05f, false},
      // The settings are read as 32-bit floats: 1.01 lies within 0.01 of 1 there.
      {"vibrato 1.01 counts as unchanged", 60.05f, 0, k_major, settings(1.0, 8.0, 1.01), 60.05f, false},
      {"an edit's pitch overrides strength", 60.0f, 0, k_major, forced, 62.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const process::TunePlan plan = OneNote(c.sung).plan(c.tune, c.key, c.scale);
    ASSERT_EQ(plan.tuned.size(), 1u);
    EXPECT_NEAR(plan.tuned[0].target, c.target, 1e-4);
    EXPECT_NEAR(plan.tuned[0].cents, (c.target - c.sung) * 100.0f, 1e-2);
    EXPECT_EQ(plan.tuned[0].changed, c.changed);
    EXPECT_EQ(any_ratio_moved(plan), c.changed);
  }
}

TEST(TunePlan, RatiosFollowTheCorrection) {
  // Two semitones up at full strength: inside the note the ratio settles at 2^(2/12); it ramps
  // in from the note's edge and falls back after it, where the track is unvoiced.
  model::TuneState up = settings(0.0);
  up.notes.push_back({.index = 0, .pitch = 62.0});
  const process::TunePlan plan = OneNote(60.0f).plan(up);
  ASSERT_EQ(plan.ratio.size(), 100u);
  EXPECT_FLOAT_EQ(plan.ratio[5], 1.0f);
  EXPECT_NEAR(plan.ratio[35], std::exp2(2.0f / 12.0f), 1e-4);
  EXPECT_LT(plan.ratio[70], 1.001f);
  EXPECT_EQ(plan.voiced, 50u);
  EXPECT_EQ(plan.f0, OneNote(60.0f).track.hz);

  // Vibrato halved within tolerance: corrected, the centre unmoved, the curve reshaped.
  const process::TunePlan calmer = OneNote(60.0f, 0.3f).plan(settings(1.0, 8.0, 0.5));
  EXPECT_TRUE(calmer.tuned[0].changed);
  EXPECT_FLOAT_EQ(calmer.tuned[0].cents, 0.0f);
  EXPECT_TRUE(any_ratio_moved(calmer));
}

TEST(TunePlan, TimeMapAndFormant) {
  model::TuneState later = settings();
  later.notes.push_back({.index = 0, .pitch = std::nullopt, .start_shift = 0.01});
  later.formant = 24;
  const OneNote note(60.0f);
  const process::TunePlan plan = note.plan(later);
  ASSERT_EQ(plan.time_map.size(), 4u);
  EXPECT_EQ(plan.tuned[0].start, note.notes[0].start + 480);
  EXPECT_EQ(plan.tuned[0].end, note.notes[0].end);
  EXPECT_TRUE(plan.tuned[0].changed);
  EXPECT_EQ(plan.time_map.front(), (std::pair<float, float>{0.0f, 0.0f}));
  EXPECT_EQ(plan.time_map.back(), (std::pair<float, float>{25600.0f, 25600.0f}));
  EXPECT_FLOAT_EQ(plan.formant_ratio, 2.0f);

  // A start pushed past its end: each output segment keeps a quarter of its source length.
  model::TuneState crossing = settings();
  crossing.notes.push_back({.index = 0, .pitch = std::nullopt, .start_shift = 1.0});
  const process::TunePlan squeezed = note.plan(crossing);
  for (std::size_t i = 0; i + 1 < squeezed.time_map.size(); ++i) {
    const auto [src0, dst0] = squeezed.time_map[i];
    const auto [src1, dst1] = squeezed.time_map[i + 1];
    EXPECT_GE(dst1 - dst0 + 1e-3f, 0.25f * (src1 - src0)) << i;
  }
  EXPECT_LT(squeezed.tuned[0].start, squeezed.tuned[0].end);

  // No notes: the identity map and no correction.
  analysis::PitchTrack silent;
  silent.hz.assign(10, 0.0f);
  const process::TunePlan none = process::plan_tune(silent, {}, 2560, 0, k_major, settings(), k_rate);
  EXPECT_EQ(none.time_map, (std::vector<std::pair<float, float>>{{0, 0}, {2560, 2560}}));
  EXPECT_FALSE(any_ratio_moved(none));
}

}  // namespace
