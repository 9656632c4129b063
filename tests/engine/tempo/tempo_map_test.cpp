/*
 * Builds tempo maps from short lists of tempo points and signature changes, then checks the
 * segments they produce and the conversions between beats, seconds, bars, samples and ticks.
 * Expected values come from closed formulas, from round trips, or from a plain walk over the map's
 * own segments. The last test turns to the stored record: normalize rewrites a project's points,
 * signatures and bpm in place, and drop_sig_at_bar edits the tidied list afterwards.
 */
#include "engine/tempo/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"

namespace {

using tempo::SigPoint;
using tempo::TempoMap;
using tempo::TempoPoint;
using tempo::TempoTrack;
using Kind = TempoMap::TickKind;

// Passes both lists on unsorted and unchecked, so that bad points reach the TempoMap constructor
// as written.
TempoTrack points(std::vector<TempoPoint> pts, std::vector<SigPoint> sigs = {}) {
  TempoTrack t;
  t.points = std::move(pts);
  t.sigs = std::move(sigs);
  return t;
}

TEST(TempoMapBuild, CleansItsInput) {
  const TempoMap empty({4, 4}, {}, 128);
  ASSERT_EQ(empty.segments().size(), 1u);
  EXPECT_EQ(empty.segments()[0].bpm0, 128);
  EXPECT_TRUE(std::isinf(empty.segments()[0].len));
  // 8 beats * 60 / 128 = 3.75 s.
  EXPECT_DOUBLE_EQ(empty.beat_to_sec(8), 3.75);

  // Tempi are held to 20..999 bpm. A NaN tempo becomes 120, not the 90 given as the map's own
  // tempo, which a point at beat 0 overrides.
  EXPECT_EQ(TempoMap({4, 4}, {}, 10).bpm_at_beat(0), 20);
  EXPECT_EQ(TempoMap({4, 4}, {}, 5000).bpm_at_beat(0), 999);
  EXPECT_EQ(TempoMap({4, 4}, points({{0, std::nan(""), false}}), 90).bpm_at_beat(3), 120);
  EXPECT_EQ(TempoMap({4, 4}, points({{0, 90, false}}), 120).bpm_at_beat(100), 90);

  // Points at negative or NaN beats are dropped. Nothing is left at beat 0, so the map's 120 bpm
  // fills the first 4 beats (2 s) before 2 beats at 60 (2 s).
  const TempoMap skipped({4, 4}, points({{-1, 60, false}, {std::nan(""), 60, false}, {4, 60, false}}), 120);
  ASSERT_EQ(skipped.segments().size(), 2u);
  EXPECT_EQ(skipped.segments()[0].bpm0, 120);
  EXPECT_DOUBLE_EQ(skipped.beat_to_sec(6), 2 + 2);

  // Points 5e-10 beats apart count as one place, and the earlier one wins: 60, not 200.
  const TempoMap close({4, 4}, points({{0, 100, false}, {2, 60, false}, {2 + 5e-10, 200, false}}), 120);
  EXPECT_EQ(close.segments().size(), 2u);
  EXPECT_EQ(close.bpm_at_beat(3), 60);

  // A ramp between equal tempi and a ramp on the last point are constant tempo.
  const TempoMap flat({4, 4}, points({{0, 120, true}, {4, 120 + 1e-10, true}}), 120);
  EXPECT_NEAR(flat.beat_to_sec(8), 4, 1e-9);
  EXPECT_EQ(flat.bpm_at_beat(2), 120);
}

TEST(TempoMapConvert, RampsAndRoundTrips) {
  const TempoMap ramp({4, 4}, points({{0, 100, true}, {4, 200, false}}), 120);
  // Tempo is linear in beats, 25 bpm per beat here, so time is the integral of 60 / bpm: 60 / 25 *
  // ln(200 / 100) = 1.664 s, not the 1.6 s of a steady 150 bpm.
  EXPECT_NEAR(ramp.beat_to_sec(4), 60.0 / 25.0 * std::log(2.0), 1e-12);
  EXPECT_NEAR(ramp.sec_to_beat(60.0 / 25.0 * std::log(2.0)), 4, 1e-9);
  EXPECT_DOUBLE_EQ(ramp.bpm_at_beat(2), 150);
  EXPECT_NEAR(ramp.bpm_at_sec(ramp.beat_to_sec(2)), 150, 1e-9);
  EXPECT_NEAR(ramp.beat_to_sec(6), ramp.beat_to_sec(4) + 0.6, 1e-12);  // 200 bpm after the ramp

  const TempoMap plain({4, 4}, {}, 120);
  // Before beat 0 the first tempo runs on backwards.
  EXPECT_DOUBLE_EQ(plain.beat_to_sec(-2), -1);
  EXPECT_DOUBLE_EQ(plain.sec_to_beat(-1), -2);

  // Many ramps and holds with signature changes: both ways agree everywhere.
  const TempoMap mixed(
      {3, 4},
      points({{0, 90, true}, {7, 140, false}, {13.5, 60, true}, {20, 181, true}, {31, 75, false}},
             {{{7, 8}, 2}, {{4, 4}, 5}}),
      120);
  for (double b = -3; b < 60; b += 0.37) {
    EXPECT_NEAR(mixed.sec_to_beat(mixed.beat_to_sec(b)), b, 1e-9) << b;
  }
  for (double t = 0; t < 30; t += 0.41) EXPECT_NEAR(mixed.beat_to_sec(mixed.sec_to_beat(t)), t, 1e-9) << t;
  // Mind the units: beats_between takes two times in seconds and gives beats, while advance takes
  // a time in seconds plus a count of beats and gives seconds.
  EXPECT_NEAR(mixed.beats_between(1, 9), mixed.sec_to_beat(9) - mixed.sec_to_beat(1), 1e-12);
  EXPECT_NEAR(mixed.advance(3, 5), mixed.beat_to_sec(mixed.sec_to_beat(3) + 5), 1e-12);
  EXPECT_DOUBLE_EQ(plain.advance(1, 4), 3);
  EXPECT_DOUBLE_EQ(plain.beats_between(1, 3), 4);
}

// Segments of very uneven lengths (crowded starts a micro-beat apart, then long gaps): every
// lookup finds the segment a walk from the first would find, at the starts themselves too.
TEST(TempoMapConvert, LookupsMatchAWalkOverUnevenSegments) {
  tempo::TempoTrack track;
  double beat = 0;
  for (int i = 0; i < 300; ++i) {
    track.points.push_back({beat, 60.0 + (i * 53 % 200), i % 3 == 0});
    // Four gaps in every ten are 1 to 4 micro-beats; the others are 0.75 to 3.75 beats, or 150
    // when i divides by 7.
    beat += i % 10 < 4 ? 1e-6 * (1 + i % 4) : (i % 7 == 0 ? 150.0 : 0.75 * (1 + i % 5));
  }
  const TempoMap map({4, 4}, track, 120);
  const auto& segs = map.segments();
  // The slow reference lookup: the last segment starting at or before v, or the first one when v
  // lies before them all.
  const auto walk = [&](double v, bool by_sec) {
    std::size_t i = 0;
    while (i + 1 < segs.size() && (by_sec ? segs[i + 1].sec : segs[i + 1].beat) <= v) ++i;
    return i;
  };
  std::vector<double> beats, secs;
  for (const tempo::Seg& g : segs) {
    // Probes each start, the nearest double below it, and a point 1e-7 above, which is still
    // inside the shortest gap of 1e-6 beats.
    beats.insert(beats.end(), {g.beat, std::nextafter(g.beat, -1.0), g.beat + 1e-7});
    secs.insert(secs.end(), {g.sec, std::nextafter(g.sec, -1.0), g.sec + 1e-7});
  }
  for (double v = -5; v < beat + 20; v += 0.613) beats.push_back(v);
  for (double v = -5; v < map.beat_to_sec(beat) + 20; v += 0.291) secs.push_back(v);
  for (double b : beats) {
    const tempo::Seg& g = segs[walk(b, false)];
    // The clamp gives beats before 0 the opening tempo; without it the first ramp, only 1e-6 beats
    // long, would be extrapolated to absurd values.
    ASSERT_DOUBLE_EQ(map.bpm_at_beat(b),
                     g.len == INFINITY || g.bpm0 == g.bpm1
                         ? g.bpm0
                         : g.bpm0 + (g.bpm1 - g.bpm0) * std::clamp((b - g.beat) / g.len, 0.0, 1.0))
        << b;
    ASSERT_NEAR(map.sec_to_beat(map.beat_to_sec(b)), b, 1e-9) << b;
  }
  for (double t : secs) {
    const std::size_t i = walk(t, true);
    const double b = map.sec_to_beat(t);
    if (t >= 0) {
      ASSERT_GE(b, segs[i].beat - 1e-9) << t;
    }  // before 0 the first segment runs on
    if (i + 1 < segs.size()) {
      ASSERT_LE(b, segs[i + 1].beat + 1e-9) << t;
    }
    ASSERT_NEAR(map.beat_to_sec(b), t, 1e-9) << t;
  }
  EXPECT_TRUE(std::isnan(map.beat_to_sec(NAN)));
}

TEST(TempoMapBars, SignaturesAndBarPositions) {
  const TempoMap map({4, 4}, points({}, {{{3, 4}, 2}}), 120);
  // Two bars of 4 beats and one of 3 put bar 3 at beat 11; bar -1 uses the first signature.
  EXPECT_DOUBLE_EQ(map.bar_to_beat(3), 11);
  EXPECT_DOUBLE_EQ(map.bar_to_beat(-1), -4);
  // A position 1e-10 short of a bar line belongs to the bar it is about to reach, so in_bar can be
  // slightly negative.
  const tempo::BarPos p = map.bar_pos(10.9999999999);
  EXPECT_EQ(p.bar, 3);
  EXPECT_DOUBLE_EQ(p.start, 11);
  EXPECT_LT(p.in_bar, 0);
  EXPECT_EQ(map.sig_at_beat(8 - 1e-10), (tempo::Sig{3, 4}));
  EXPECT_DOUBLE_EQ(map.bar_to_sec(2), 4);
  EXPECT_EQ(map.bar_beat_at_sec(4.75).bar, 2);
  EXPECT_DOUBLE_EQ(map.bar_beat_at_sec(4.75).in_bar, 1.5);

  // Bar 0 changes, repeats, zero and large parts.
  const TempoMap odd({4, 4}, points({}, {{{3, 4}, 0}, {{4, 4}, 3}, {{100, 0}, 4}}), 120);
  // The change at bar 0 is ignored because the map's own 4/4 holds there. The 4/4 at bar 3 then
  // repeats it and goes too, and 100/0 is clamped to 64/1.
  ASSERT_EQ(odd.sig_segments().size(), 2u);
  EXPECT_EQ(odd.sig_segments()[1].bar, 4);
  EXPECT_EQ(odd.sig_segments()[1].num, 64u);
  EXPECT_EQ(odd.sig_segments()[1].den, 1u);

  const TempoMap seven({7, 8}, {}, 120);
  // A 7/8 bar is 3.5 beats, so the next bar line is a snap target besides the whole beats: 3.4
  // goes to 3.5, while 3.2 is nearer to 3.
  EXPECT_DOUBLE_EQ(seven.snap_beat(3.4, 1), 3.5);
  EXPECT_DOUBLE_EQ(seven.snap_beat(3.2, 1), 3);
  // Snapping stops at 0, but a grid of 0 returns the position untouched, even a negative one.
  EXPECT_DOUBLE_EQ(seven.snap_beat(-2, 1), 0);
  EXPECT_DOUBLE_EQ(seven.snap_sec(-2, 0), -2);
  EXPECT_DOUBLE_EQ(seven.snap_sec(0.8, 1), 1.0);
}

TEST(TempoMapTicks, GridKindsAndSignatureChanges) {
  const TempoMap three({3, 4}, {}, 120);
  const Kind want[] = {Kind::bar,  Kind::subdivision, Kind::beat, Kind::subdivision,
                       Kind::beat, Kind::subdivision, Kind::bar};
  double t = 0;
  for (Kind k : want) {
    // A tick exactly at t is returned, not the one after it. Two ticks per beat at 120 bpm are
    // 0.25 s apart.
    const TempoMap::Tick tick = three.next_tick(t, 2);
    EXPECT_DOUBLE_EQ(tick.time, t);
    EXPECT_EQ(tick.kind, k) << t;
    t += 0.25;
  }
  // 6/8 ticks every eighth, high every six; at a change to 3/4 the first tick is high.
  const TempoMap six({6, 8}, points({}, {{{3, 4}, 1}}), 120);
  EXPECT_DOUBLE_EQ(six.next_tick(0.01, 1).time, 0.25);
  EXPECT_EQ(six.next_tick(1.3, 1).kind, Kind::bar);  // bar 1 starts at beat 3 = 1.5 s
  EXPECT_DOUBLE_EQ(six.next_tick(1.3, 1).time, 1.5);
  // Bar 1 counts quarters: 2.0 s is its second beat, and 3.0 s opens bar 2.
  EXPECT_EQ(six.next_tick(2.0, 1).kind, Kind::beat);
  EXPECT_EQ(six.next_tick(3.0, 1).kind, Kind::bar);

  // One tempo and one signature: at_sample answers without looking at the position.
  const TempoMap::Meter m = TempoMap({5, 4}, {}, 97).at_sample(123456, 48000);
  EXPECT_EQ(m.bpm, 97);
  EXPECT_EQ(m.sig_num, 5u);
  const TempoMap ramp({4, 4}, points({{0, 100, true}, {4, 200, false}}, {{{6, 8}, 1}}), 120);
  // The cast drops less than one sample, worth about 0.0013 bpm on this ramp, well inside the
  // tolerance.
  const TempoMap::Meter r = ramp.at_sample(static_cast<std::uint64_t>(ramp.beat_to_sec(2) * 48000), 48000);
  EXPECT_NEAR(r.bpm, 150, 0.01);
  EXPECT_EQ(ramp.at_sample(48000 * 10, 48000).sig_den, 8u);
}

TEST(TempoMapBends, SegmentStartsAndHalfBeatsInRamps) {
  const TempoMap map({4, 4}, points({{0, 100, false}, {2, 100, true}, {4, 140, false}}), 120);
  // The 99 shows that bends appends to the list and leaves clearing it to the caller.
  std::vector<double> out{99};
  map.bends(1, 10, out);
  EXPECT_EQ(out, (std::vector<double>{99, 2, 2.5, 3, 3.5, 4}));
  out.clear();
  map.bends(2.7, 3.2, out);
  EXPECT_EQ(out, (std::vector<double>{3}));
}

TEST(TempoRecord, NormalizeKeepsTheRecordTidy) {
  struct Case {
    const char* name;
    std::vector<TempoPoint> in;
    double bpm;
    std::vector<TempoPoint> want;
    double want_bpm;
  };
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // Points less than about a micro-beat apart merge into the earlier one, a ramp flag on the last
  // point is cleared, and bpm follows the point at beat 0.
  const Case cases[] = {
      {"single point moves into bpm", {{0, 140, false}}, 120, {}, 140},
      {"start point inserted", {{4, 100, false}}, 120, {{0, 120, false}, {4, 100, false}}, 120},
      {"close points",
       {{0, 90, false}, {5e-7, 100, false}, {2e-6, 80, true}},
       120,
       {{0, 90, false}, {2e-6, 80, false}},
       90},
      {"near start snaps", {{8e-7, 90, true}, {4, 100, false}}, 120, {{0, 90, true}, {4, 100, false}}, 90},
      {"bad points go",
       {{0, 90, false}, {nan, 90, false}, {2, inf, false}, {-1, 60, false}, {3, 1000, false}},
       120,
       {{0, 90, false}, {3, 999, false}},
       90},
  };
  for (const Case& c : cases) {
    model::Project p = model::Project::new_("t", 48000);
    p.bpm = c.bpm;
    p.tempo.points = c.in;
    tempo::normalize(p);
    EXPECT_EQ(p.tempo.points, c.want) << c.name;
    EXPECT_EQ(p.bpm, c.want_bpm) << c.name;
  }

  model::Project p = model::Project::new_("t", 48000);
  p.time_sig = {4, 4};
  p.tempo.sigs = {{{3, 4}, 0}, {{3, 4}, 8}, {{3, 4}, 4}, {{5, 4}, 4}, {{4, 4}, 6}, {{0, 128}, 9}};
  tempo::normalize(p);
  // Sorted by bar; the first 3/4 written for bar 4 beats the 5/4, the change at bar 0 goes, and
  // 0/128 is clamped to 1/64.
  EXPECT_EQ(p.tempo.sigs, (std::vector<SigPoint>{{{3, 4}, 4}, {{4, 4}, 6}, {{3, 4}, 8}, {{1, 64}, 9}}));
  // Bar 5 has no change of its own, so the one in force there, from bar 4, is removed. At bar 0
  // none is in force and the list stays as it is.
  tempo::drop_sig_at_bar(p.tempo.sigs, 5);
  EXPECT_EQ(p.tempo.sigs, (std::vector<SigPoint>{{{4, 4}, 6}, {{3, 4}, 8}, {{1, 64}, 9}}));
  tempo::drop_sig_at_bar(p.tempo.sigs, 0);
  EXPECT_EQ(p.tempo.sigs.size(), 3u);
  // A repeat of the signature in force goes; two changes on one bar keep the first.
  p.tempo.sigs = {{{4, 4}, 4}, {{3, 4}, 5}, {{4, 4}, 5}};
  tempo::normalize(p);
  EXPECT_EQ(p.tempo.sigs, (std::vector<SigPoint>{{{3, 4}, 5}}));
}

}  // namespace
