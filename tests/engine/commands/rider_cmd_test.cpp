// rider_write on a rendered vocal: a quiet phrase is ridden up and a loud one down in the
// track's volume lane, the lane holds exactly the reported rides, the rider ends bypassed;
// every refusal leaves the project as it was.
#include "engine/commands/rider_cmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/automation/points.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "tests/engine/commands/clip_audio_fixture.h"
#include "tests/support/commands_engine.h"

namespace clip_audio_test {
namespace {

constexpr double k_rw_rate = 48000;

// A phrase at -30 dBFS RMS, then one at -10, one second each.
std::vector<float> rw_phrases() {
  std::vector<float> x;
  for (const double level : {-30.0, -10.0}) {
    const double amp = std::sqrt(2.0) * std::pow(10.0, level / 20.0);
    for (int i = 0; i < 48000; ++i)
      x.push_back(static_cast<float>(amp * std::sin(2 * M_PI * 300.0 * i / k_rw_rate)));
  }
  return x;
}

struct RiderWrite : ClipAudio {
  RiderWrite() { engine = test_support::commands_engine(48000, rider_cmd::command_list()); }
  void SetUp() override {
    ClipAudio::SetUp();
    const std::vector<float> x = rw_phrases();
    place("clip_v", "ast_v", {x, x}, 1.0);
    auto state = engine->lock_state();
    state->project.tracks[0].volume_db = -3;
    // Points before the range and beyond its closing point stay; one inside goes.
    automation::Lane lane;
    lane.param = "volume";
    lane.points = {{0.5, -3}, {2.0, -20}, {3.5, -3}};
    state->project.tracks[0].automation.lanes.push_back(lane);
    engine::sync_graph(*state, engine->shared());
  }
  const automation::Lane& volume_lane(const model::Project& p) {
    for (const auto& l : p.tracks[0].automation.lanes) {
      if (l.param == "volume") return l;
    }
    static const automation::Lane none;
    return none;
  }
};

TEST_F(RiderWrite, RefusalsChangeNothing) {
  fails("rider_write", {{"target", 3}}, "target is required");
  fails("rider_write", {{"target", "Vox"}},
        "the track has no Dered Evavi: add one (fx_add type rider) or pass add=true");
  fails("rider_write", {{"target", "Vox"}, {"plugin", "Nope"}, {"add", true}},
        "no Dered Evavi 'Nope' on this track");
  fails("rider_write", {{"target", "Vox"}, {"start", 2.0}, {"end", 2.04}, {"add", true}},
        "the range is empty");
  fails("rider_write", {{"target", "Vox"}, {"start", Json::object()}, {"add", true}},
        "times are seconds (a number) or text like \"17\" or \"chorus 2\"");
  ok("track_add", {{"kind", "audio"}, {"name", "Empty"}});
  fails("rider_write", {{"target", "Empty"}, {"add", true}}, "track 'Empty' has no audio to ride");
  fails("rider_write", {{"target", "Nobody"}},
        "no track 'Nobody'. Tracks: Vox (trk_vox), Keys (trk_keys), Empty (" +
            engine->project().tracks[2].id + ")");
}

TEST_F(RiderWrite, WritesTheRidesItReportsIntoTheVolumeLane) {
  const Json out = changes("rider_write", {{"target", "Vox"}, {"add", true}});
  const model::Project p = engine->project();
  const model::Plugin& rider = p.tracks[0].chain.front();
  EXPECT_EQ(rider.type, "rider");
  EXPECT_EQ(rider.name, "Dered Evavi");
  EXPECT_TRUE(rider.bypass);
  EXPECT_EQ(out["plugin"], rider.id);
  EXPECT_EQ(out["lane"], "volume");
  EXPECT_EQ(out["start"], 1.0);
  EXPECT_EQ(out["end"], 3.0);
  EXPECT_EQ(out["rider_bypassed"], true);
  // The quiet phrase comes up toward the 6 dB range, the loud one down toward it (a second
  // of each at the 250 ms speed).
  EXPECT_NEAR(out["largest_boost_db"].get<double>(), 6.0, 0.25);
  EXPECT_NEAR(out["largest_cut_db"].get<double>(), -6.0, 0.25);

  // The same rides computed here: every written point inside the range is fader + ride of its
  // block, at the block's middle.
  const std::vector<float> x = rw_phrases();
  const std::vector<float> rides = rider_cmd::rides(dsp::default_params("rider"), x, x, 480, 48000);
  const std::vector<automation::Point> before = {{0.5, -3}, {2.0, -20}, {3.5, -3}};
  const automation::Lane& lane = volume_lane(p);
  EXPECT_TRUE(lane.shown);
  std::size_t inside = 0;
  for (const automation::Point& pt : lane.points) {
    if (pt.t < 1.0 - 1e-9 || pt.t > 3.02 + 1e-9) continue;
    ++inside;
    const double base = automation::value_at(before, pt.t).value();
    if (pt.t > 3.0) {
      EXPECT_NEAR(pt.v, base, 1e-9);  // the closing point returns to the lane
      continue;
    }
    const double block = (pt.t - 1.0) / 0.01 - 0.5;
    const auto i = static_cast<std::size_t>(std::clamp(std::round(block), 0.0, double(rides.size() - 1)));
    EXPECT_NEAR(pt.v - base, rides[i], 1e-6) << "at " << pt.t;
  }
  EXPECT_EQ(out["points"], inside);
  EXPECT_GE(inside, 3u);
  // The points outside the range are kept; the one inside is gone.
  EXPECT_EQ(lane.points.front().t, 0.5);
  EXPECT_EQ(lane.points.back().t, 3.5);
  // The rides build on what the lane held before, the point inside the range included.
  EXPECT_NEAR(automation::value_at(lane.points, 1.9).value(), automation::value_at(before, 1.9).value() + 5.9,
              0.3);
  EXPECT_NEAR(automation::value_at(lane.points, 2.9).value(), automation::value_at(before, 2.9).value() - 5.8,
              0.3);
}

TEST_F(RiderWrite, UsesTheNamedRiderAndKeepsItPlayingWhenAsked) {
  ok("fx_add", {{"target", "Vox"}, {"type", "rider"}});
  const Json second = ok("fx_add", {{"target", "Vox"}, {"type", "rider"}, {"params", {{"range_db", 3}}}});
  {
    auto state = engine->lock_state();
    state->project.tracks[0].chain.back().name = "Second Rider";
  }
  const Json out =
      ok("rider_write",
         {{"target", "Vox"}, {"plugin", "second RIDER"}, {"bypass", false}, {"tolerance_db", 10}});
  EXPECT_EQ(out["plugin"], second["id"]);
  EXPECT_NEAR(out["largest_boost_db"].get<double>(), 3.0, 0.15);
  EXPECT_EQ(out["rider_bypassed"], false);
  EXPECT_FALSE(engine->project().tracks[0].chain.back().bypass);
  // A tolerance of 6 dB leaves little more than the first and last of the ride and the closing
  // point.
  EXPECT_GE(out["points"].get<int>(), 3);
  EXPECT_LE(out["points"].get<int>(), 5);
}

TEST(RiderRides, OneRidePerBlockTheLastShorter) {
  const std::vector<float> x(1000, 0.1f);
  EXPECT_EQ(rider_cmd::rides({}, x, x, 480, 48000).size(), 3u);
  EXPECT_TRUE(rider_cmd::rides({}, {}, {}, 480, 48000).empty());
}

}  // namespace
}  // namespace clip_audio_test
