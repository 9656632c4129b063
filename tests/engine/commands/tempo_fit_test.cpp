// The tempo map laid over tracked beats: pickups and short first bars, the 2 ms tolerance
// that decides where tempo points go, bar resolution, flams and the report.
#include "engine/commands/tempo_fit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/tempo/tempo_map.h"

namespace {

using nlohmann::json;

// `n` beats every `period` seconds from `first`, downbeats every `per_bar` from index 0.
commands::tempo_cmds::Detection steady(double first, double period, std::size_t n, std::uint64_t per_bar = 4,
                                       tempo::Sig sig = {4, 4}, double unit = 1) {
  commands::tempo_cmds::Detection d;
  d.label = "clip c";
  for (std::size_t i = 0; i < n; ++i) d.beats.beats.push_back(first + period * static_cast<double>(i));
  for (std::size_t i = 0; i < n; i += per_bar) d.beats.downbeats.push_back(i);
  d.beats.bpm = 60 / period;
  d.beats.confidence = 0.9;
  d.sig = sig;
  d.beats_per_bar = per_bar;
  d.unit = unit;
  return d;
}

TEST(TempoFit, PickupsAndShortFirstBars) {
  struct Case {
    double first;
    std::size_t points;
    tempo::Sig first_sig;
    json pickup;
    bool note;
  } cases[] = {
      {0.5, 1, {1, 4}, 1.0, false},  // one beat before the first downbeat: a 1/4 bar
      // Nearly on time: no bar, but time 0 is an anchor, so the few ms need a first point.
      {0.003, 2, {4, 4}, nullptr, false},
      {0.01, 2, {4, 4}, nullptr, true},  // 10 ms late: noted, no bar
      {0.1, 2, {1, 4}, 1.0, false},      // a 600 bpm sliver to the first beat, then 120
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    auto f = commands::tempo_cmds::tempo_map_from_audio(steady(c.first, 0.5, 32), true, std::nullopt);
    ASSERT_TRUE(f.ok()) << f.error();
    EXPECT_EQ(f->tempo.points.size(), c.points);
    EXPECT_EQ(f->first_sig, c.first_sig);
    EXPECT_EQ(f->report["pickup_beats"], c.pickup);
    EXPECT_EQ(f->report.contains("note"), c.note);
    EXPECT_DOUBLE_EQ(f->first_beat, c.first);
    EXPECT_NEAR(f->tempo.points.back().bpm, 120.0, 1e-9);
  }
  auto late = commands::tempo_cmds::tempo_map_from_audio(steady(0.01, 0.5, 32), true, std::nullopt);
  EXPECT_EQ(late->report["note"], "the first downbeat is 10 ms after bar 1; the grid is exact from bar 2");
  auto sliver = commands::tempo_cmds::tempo_map_from_audio(steady(0.1, 0.5, 32), true, std::nullopt);
  EXPECT_NEAR(sliver->tempo.points[0].bpm, 600.0, 1e-9);
  EXPECT_DOUBLE_EQ(sliver->tempo.points[1].beat, 1.0);
  // With the pickup bar the first downbeat starts the second bar.
  auto one = commands::tempo_cmds::tempo_map_from_audio(steady(0.5, 0.5, 32), true, std::nullopt);
  ASSERT_EQ(one->tempo.sigs.size(), 1u);
  EXPECT_EQ(one->tempo.sigs[0].bar, 1u);
  EXPECT_EQ(one->tempo.sigs[0].sig, (tempo::Sig{4, 4}));
  EXPECT_EQ(one->report["first_downbeat"], 0.5);
  EXPECT_EQ(one->report["grid_fit_ms"]["max"], 0.0);

  // 6/8 in dotted quarters with one beat of pickup: a 3/8 bar first.
  commands::tempo_cmds::Detection six = steady(0.6, 0.6, 24, 2, {6, 8}, 1.5);
  auto f = commands::tempo_cmds::tempo_map_from_audio(six, true, std::nullopt);
  EXPECT_EQ(f->first_sig, (tempo::Sig{3, 8}));
  EXPECT_EQ(f->report["pickup_beats"], 1.5);
  EXPECT_NEAR(f->bpm, 150.0, 1e-9);  // 1.5 quarter notes per 0.6 s

  // A whole bar of pickup lands on the second bar line of an ordinary grid.
  auto bar = commands::tempo_cmds::tempo_map_from_audio(steady(2.0, 0.5, 32), true, std::nullopt);
  EXPECT_TRUE(bar->tempo.sigs.empty());
  EXPECT_EQ(bar->report["pickup_beats"], nullptr);
}

TEST(TempoFit, FirstDownbeatChoosesThePhase) {
  // Halfway between beats 9 and 10 (index) picks the earlier: phase 9 mod 4 = 1.
  auto f = commands::tempo_cmds::tempo_map_from_audio(steady(0.0, 0.5, 32), true, 4.75);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->report["first_downbeat"], 0.5);
  EXPECT_EQ(f->first_sig, (tempo::Sig{1, 4}));
}

TEST(TempoFit, TempoPointsOnlyWhereTheToleranceBreaks) {
  // Speeding up: each beat 1% shorter than the one before.
  commands::tempo_cmds::Detection d = steady(0.0, 0.5, 1);
  double t = 0, period = 0.6;
  d.beats.beats.clear();
  for (int i = 0; i < 40; ++i) {
    d.beats.beats.push_back(t);
    t += period;
    period *= 0.99;
  }
  auto f = commands::tempo_cmds::tempo_map_from_audio(d, true, std::nullopt);
  ASSERT_TRUE(f.ok());
  EXPECT_GT(f->tempo.points.size(), 3u);
  for (const auto& p : f->tempo.points) EXPECT_FALSE(p.ramp);
  EXPECT_LT(f->report["grid_fit_ms"]["max"].get<double>(), 2.0);
  // Bar resolution: fewer points, the beats inside bars further off.
  auto bars = commands::tempo_cmds::tempo_map_from_audio(d, false, std::nullopt);
  EXPECT_LT(bars->tempo.points.size(), f->tempo.points.size());
  EXPECT_GT(bars->report["grid_fit_ms"]["max"].get<double>(), f->report["grid_fit_ms"]["max"].get<double>());

  // A flam tracked twice adds no anchor and no tempo point.
  commands::tempo_cmds::Detection flam = steady(0.0, 0.5, 16);
  flam.beats.beats.insert(flam.beats.beats.begin() + 5, 2.0 + 0.015);
  auto g = commands::tempo_cmds::tempo_map_from_audio(flam, true, std::nullopt);
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->report["beats_tracked"], 17);

  // Crowded beats give a tempo above the limit: stored as 999.
  commands::tempo_cmds::Detection crowded = steady(0.5, 0.5, 8);
  crowded.beats.beats.insert(crowded.beats.beats.begin() + 1, 0.53);
  auto fast = commands::tempo_cmds::tempo_map_from_audio(crowded, true, std::nullopt);
  ASSERT_TRUE(fast.ok());
  ASSERT_GE(fast->tempo.points.size(), 2u);
  EXPECT_EQ(fast->tempo.points[1].bpm, 999.0);

  // A single tracked beat builds nothing, wherever it lies (a lone beat at 0.5 s is no 120 bpm).
  for (double first : {0.0, 0.5}) {
    EXPECT_EQ(commands::tempo_cmds::tempo_map_from_audio(steady(first, 0.5, 1), true, std::nullopt).error(),
              "not enough beats to build a tempo map")
        << first;
  }
}

TEST(TempoFit, TheBuiltMapPutsEveryBeatOnItsGridLine) {
  auto f = commands::tempo_cmds::tempo_map_from_audio(steady(0.5, 0.5, 32), true, std::nullopt);
  const tempo::TempoMap map(f->first_sig, f->tempo, f->bpm);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(map.beat_to_sec(1 + i), 0.5 + 0.5 * i, 1e-9);
  EXPECT_NEAR(map.bar_to_sec(1), 0.5, 1e-12);  // bar 2 to users starts on the first downbeat
}

}  // namespace
