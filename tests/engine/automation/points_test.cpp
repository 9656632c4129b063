// Point-list operations, lane keys and parameter descriptions through their public functions.

#include "engine/automation/points.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/model/project.h"

namespace {

using automation::Curve;
using automation::Point;

// Curve and bend are dropped here, so a comparison through this helper covers only times, values
// and their order. A test that cares about shape has to look at the point itself.
std::vector<std::pair<double, double>> tv(const std::vector<Point>& pts) {
  std::vector<std::pair<double, double>> out;
  for (const auto& p : pts) out.emplace_back(p.t, p.v);
  return out;
}

using Pairs = std::vector<std::pair<double, double>>;

// The point at -2 moves to 0 and the one with a NaN value is dropped. Of the three points at 5
// only the first and last stay, 1 and 3, since a step needs just the value before it and the value
// after it. The bend of 4 is limited to 1, but the value 7 stays, as values have no range here.
TEST(Points, NormalizeClampsSortsAndKeepsSteps) {
  std::vector<Point> pts{{5, 1}, {-2, 0}, {5, 2}, {5, 3}, {1, NAN}, {2, 7, Curve::linear, 4}};
  automation::normalize(pts);
  EXPECT_EQ(tv(pts), (Pairs{{0, 0}, {2, 7}, {5, 1}, {5, 3}}));
  EXPECT_EQ(pts[1].bend, 1.0);
  // Half a microsecond apart counts as the same time. Because the values are equal too, there is
  // no step to keep and the two become one.
  std::vector<Point> same{{3, 0.5}, {3.0000005, 0.5, Curve::hold}};
  automation::normalize(same);
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].curve, Curve::hold);  // the later of two equal points wins
}

// The result is optional: an empty list has no value at all, while a time outside a non-empty list
// takes the value of the nearest end point.
TEST(Points, ValueAtFollowsCurvesBendsAndSteps) {
  EXPECT_FALSE(automation::value_at({}, 1));
  std::vector<Point> line{{0, 0}, {10, 1}};
  EXPECT_DOUBLE_EQ(*automation::value_at(line, -1), 0);
  EXPECT_DOUBLE_EQ(*automation::value_at(line, 5), 0.5);
  EXPECT_DOUBLE_EQ(*automation::value_at(line, 11), 1);
  line[0].bend = 1;
  // At the halfway point a bend of 1 gives 19.09 / 402.43, about 0.047, far below the straight
  // line's 0.5.
  EXPECT_NEAR(*automation::value_at(line, 5), (std::exp(3.0) - 1) / (std::exp(6.0) - 1), 1e-12);
  // A bend this close to zero must read as an exactly straight line. The exponential form would
  // give about 0.4996 here, and at zero it would divide zero by zero.
  line[0].bend = 0.0005;
  EXPECT_DOUBLE_EQ(*automation::value_at(line, 5), 0.5);
  const std::vector<Point> hold{{2, 1, Curve::hold}, {4, 0}};
  EXPECT_EQ(*automation::value_at(hold, 3.99), 1);
  // Exactly at a step's time the later point counts; just before it the earlier one still does.
  const std::vector<Point> step{{0, 0}, {5, 0}, {5, 1}};
  EXPECT_EQ(*automation::value_at(step, 5), 1);
  EXPECT_NEAR(*automation::value_at(step, 4.999), 0, 1e-9);
}

TEST(Points, ThinKeepsOnlyWhatTheToleranceNeeds) {
  Pairs straight;
  // These 101 samples lie on one line of slope 50, so the two ends are enough to restore them all.
  for (int i = 0; i <= 100; ++i) straight.emplace_back(i * 0.01, i * 0.5);
  EXPECT_EQ(automation::thin(straight, 0.01), (Pairs{straight.front(), straight.back()}));
  // The flat points at 1 and 3 must stay at the small tolerance: without the first, the line from
  // 0 to the peak would read 2.5 at time 1. A tolerance of 10 exceeds the whole height of 5, so
  // the peak goes too.
  const Pairs bump{{0, 0}, {1, 0}, {2, 5}, {3, 0}, {4, 0}};
  EXPECT_EQ(automation::thin(bump, 0.01), (Pairs{{0, 0}, {1, 0}, {2, 5}, {3, 0}, {4, 0}}));
  EXPECT_EQ(automation::thin(bump, 10), (Pairs{{0, 0}, {4, 0}}));
}

TEST(Points, RampOffsetAndShift) {
  std::vector<Point> flat{{0, 0}, {30, 0}};
  // The times come in reverse and are put in order, but the values are not swapped: 0 belongs to
  // 10 and 1 to 20. The second point at 20 steps back to what the list held before, so the stretch
  // up to 30 is unchanged.
  automation::ramp(flat, false, Curve::linear, 20, 10, 0, 1, 0, 0);
  EXPECT_EQ(tv(flat), (Pairs{{0, 0}, {10, 0}, {20, 1}, {20, 0}, {30, 0}}));
  std::vector<Point> given{{0, 0}};
  // The old value 0 is kept as a point at 10, right before the new 0.5, so the jump does not bend
  // the part before it. This list ends on the ramp's last value, with no step back.
  automation::ramp(given, true, Curve::linear, 10, 20, 0.5, 1, 0, 0);
  EXPECT_EQ(tv(given), (Pairs{{0, 0}, {10, 0}, {10, 0.5}, {20, 1}}));

  std::vector<Point> empty;
  // With no points to raise, the base of -6 is used: -6 + 3 = -3 between 10 and 20. The outer
  // points lie 0.08 further out on each side and hold the base, so the change fades in and out.
  automation::offset(empty, 10, 20, 3, 0.08, -6, -60, 12);
  ASSERT_EQ(empty.size(), 4u);
  EXPECT_NEAR(empty[0].t, 9.92, 1e-12);
  EXPECT_EQ(tv(empty)[1], (std::pair<double, double>{10, -3}));
  EXPECT_EQ(tv(empty)[2], (std::pair<double, double>{20, -3}));
  EXPECT_NEAR(empty[3].t, 20.08, 1e-12);
  EXPECT_EQ(empty[3].v, -6);
  std::vector<Point> at_zero;
  // There is no room for a fade before time 0, so the first point already has the raised value, 0
  // + 20 limited to 12.
  automation::offset(at_zero, 0, 5, 20, 0.08, 0, -60, 12);
  EXPECT_EQ(tv(at_zero).front(), (std::pair<double, double>{0, 12}));  // clamped to the range

  std::vector<Point> moved{{1, 1}, {1.5, 2}, {3, 3}};
  // A shift this tiny leaves the times exactly as they were. With -5 both points inside the range
  // stop at 0 and keep their order, while the point at 3 lies outside and stays.
  automation::shift_range(moved, 0, 2, 1e-7);
  EXPECT_EQ(tv(moved), (Pairs{{1, 1}, {1.5, 2}, {3, 3}}));
  automation::shift_range(moved, 0, 2, -5);
  EXPECT_EQ(tv(moved), (Pairs{{0, 1}, {0, 2}, {3, 3}}));
}

TEST(Lanes, KeysModesAndTargets) {
  using SV = std::pair<std::string_view, std::string_view>;
  // The split is at the first colon after the prefix, so the parameter part may hold colons of its
  // own. An empty plugin part is accepted, a missing second colon is not.
  EXPECT_EQ(automation::split_fx("fx:abc:env:1"), (SV{"abc", "env:1"}));
  EXPECT_EQ(automation::split_fx("fx::gain"), (SV{"", "gain"}));
  EXPECT_FALSE(automation::split_fx("fx:abc"));
  EXPECT_FALSE(automation::split_fx("volume"));
  EXPECT_EQ(automation::parse_mode("Touch"), automation::Mode::touch);
  EXPECT_FALSE(automation::parse_mode(" touch"));

  model::Project p = model::Project::new_("P", 48000);
  // The pointers are compared, so an edit through the result reaches the project itself and not a
  // copy. Target names are case-sensitive, unlike mode names.
  EXPECT_EQ(automation::of(p, "master"), &p.master.automation);
  EXPECT_EQ(automation::of(p, "Master"), nullptr);
  // Three calls make two lanes: the second call finds the first one's lane, and "Volume" is a key
  // of its own.
  automation::lane_or_new(p.master.automation, "volume");
  automation::lane_or_new(p.master.automation, "volume");
  automation::lane_or_new(p.master.automation, "Volume");
  EXPECT_EQ(p.master.automation.lanes.size(), 2u);
}

TEST(ParamDescs, RangesTextsAndDrawingPositions) {
  model::Project p = model::Project::new_("P", 48000);
  model::Track t = model::Track::new_(model::TrackKind::audio, "Bass", 0);
  t.id = "trk_b";
  // No track has this id, so the description of the send falls back to the id for its name.
  t.sends.push_back({"gone", -3});
  p.tracks.push_back(t);
  EXPECT_FALSE(automation::describe(p, "master", "pan"));
  EXPECT_EQ(automation::describe(p, "master", "volume")->max, 6);
  const auto vol = *automation::describe(p, "trk_b", "volume");
  EXPECT_EQ(vol.max, 12);
  // 0 dB lies 60 dB up a range of 72 dB, and (60/72)^2.6 is about 0.62. The way back from 0.5 is
  // 72 * 0.5^(1/2.6) - 60, about -4.85 dB.
  EXPECT_NEAR(vol.to_norm(0), std::pow(60.0 / 72.0, 2.6), 1e-12);
  EXPECT_NEAR(vol.from_norm(0.5), -4.849, 1e-3);
  EXPECT_EQ(automation::describe(p, "trk_b", "send:gone")->name, "Send to gone");

  struct Case {
    automation::ParamDesc d;
    double x;
    std::string want;
  };
  auto d = [](std::string key, std::string unit, double lo, double hi) {
    return automation::mixer_desc(std::move(key), "", "", std::move(unit), lo, hi, 0, false);
  };
  // The unit picks the format, but some keys override it: "mute" and "b" are both bool, yet only
  // the first says "Muted". The volume's lowest value reads as minus infinity, and a pan that
  // rounds to 0 percent reads as centre.
  const Case cases[] = {
      {d("volume", "dB", -60, 12), 3, "+3.0 dB"},  {d("volume", "dB", -60, 12), -6.5, "-6.5 dB"},
      {d("volume", "dB", -60, 12), 0, "0.0 dB"},   {d("volume", "dB", -60, 12), -60, "-∞ dB"},
      {d("f", "Hz", 20, 20000), 1500, "1.50 kHz"}, {d("f", "Hz", 20, 20000), 440, "440 Hz"},
      {d("t", "ms", 0, 5000), 250, "250.0 ms"},    {d("pan", "", -1, 1), -0.25, "L25"},
      {d("pan", "", -1, 1), 0.004, "C"},           {d("r", ":1", 1, 20), 4, "4.0:1"},
      {d("s", "st", -24, 24), 12, "12.00 st"},     {d("x", "", 0, 1), 0.5, "50 %"},
      {d("mute", "bool", 0, 1), 1, "Muted"},       {d("b", "bool", 0, 1), 0.5, "On"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.d.format(c.x), c.want) << c.d.key << " " << c.x;
  auto choice = d("c", "enum", 0, 7);
  // Rounding to whole choices depends on this flag; the half at 2.5 goes up.
  choice.stepped = true;
  EXPECT_EQ(choice.clamp(2.5), 3);
  // Frequencies are placed logarithmically: the middle of 20 to 20000 is the square root of their
  // product, 632.4555. A range without width, as in the next check, gives 0 instead of a division
  // by zero.
  EXPECT_NEAR(d("f", "Hz", 20, 20000).to_norm(632.4555), 0.5, 1e-6);
  EXPECT_EQ(d("z", "", 1, 1).to_norm(1), 0);
}

TEST(ParamDescs, TideListsTheRowsItsPatchUsesUnlessAllAreAsked) {
  model::Project p = model::Project::new_("P", 48000);
  model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
  t.id = "trk_k";
  model::Plugin tide;
  tide.id = "fx_tide";
  tide.type = "tide";
  t.instrument = tide;
  p.tracks.push_back(t);
  // Worked out from the same parameters the track's copy of the plugin holds, so it is the measure
  // for the shorter list.
  const auto used = dsp::tide::in_use(tide.params);
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all" : "in use");
    const auto list = automation::targets_opt(p, "trk_k", all);
    // The checks below index up to entry 6, so a shorter list has to stop the test here. Entries 3
    // to 6 are the macros, and the device's own rows follow from 7.
    ASSERT_GE(list.size(), 7u);
    for (std::size_t m = 0; m < 4; ++m) EXPECT_EQ(list[3 + m].name, "macro" + std::to_string(m + 1));
    for (std::size_t i = 7; i < list.size(); ++i) {
      const auto row = dsp::tide::index(list[i].name);
      ASSERT_TRUE(row.has_value()) << list[i].name;
      if (!all) {
        EXPECT_TRUE(used[*row]) << list[i].name;
      }
      // Holds for both lists: asking for all rows still leaves these names out.
      EXPECT_FALSE(list[i].name.ends_with("_src") || list[i].name.ends_with("_dst")) << list[i].name;
    }
  }
  // Strictly fewer, as the loop above would also pass if the flag changed nothing.
  EXPECT_LT(automation::targets_opt(p, "trk_k", false).size(),
            automation::targets_opt(p, "trk_k", true).size());
}

}  // namespace
