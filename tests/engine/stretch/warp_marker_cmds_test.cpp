// Single warp markers: the marker operations on a state, and clip_warp_marker_add, _move,
// _remove, clip_warp_quantize and clip_warp_transients through Engine::command.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/warp_markers.h"
#include "engine/model/clip.h"
#include "tests/engine/stretch/stretch_fixture.h"

namespace {

using nlohmann::json;
using stretch_test::StretchCmds;
namespace markers = stretch::markers;

stretch::StretchState plain(std::vector<stretch::WarpMarker> list) {
  stretch::StretchState st;
  st.source_asset = "a";
  st.rendered_asset = "a";
  st.source_length = 2.0;
  st.length = 2.0;
  st.markers = std::move(list);
  return st;
}

TEST(WarpMarkerOps, RangeNearestAndSelection) {
  // The only marker may move while both segments keep 0.255 … 3.92 of their source length.
  const stretch::StretchState one = plain({{1.0, 1.0}});
  auto range = markers::marker_range(one, 0);
  ASSERT_TRUE(range);
  EXPECT_NEAR(range->first, 0.255, 1e-12);
  EXPECT_NEAR(range->second, 1.745, 1e-12);
  EXPECT_FALSE(markers::marker_range(one, 1));

  EXPECT_EQ(markers::nearest_transient({0.94, 1.06}, 1.0), 0.94);  // a tie goes to the earlier
  EXPECT_EQ(markers::nearest_transient({1.06}, 1.0), 1.06);        // exactly 60 ms still counts
  EXPECT_FALSE(markers::nearest_transient({1.0601}, 1.0));

  model::Clip clip = model::Clip::audio("c", "a", 0.0, 2.0);
  const stretch::StretchState two = plain({{0.5, 0.5}, {0.51, 0.51}});
  struct Case {
    stretch::StretchState state;
    json args;
    std::string want;  // an index, or the error
  } cases[] = {
      {two, {{"src", 0.505}}, "0"},                  // equal distance: the lower index
      {two, {{"src", 0.515}}, "1"},                  // exactly 5 ms
      {two, {{"marker", 2.0}, {"src", 0.5}}, "0"},   // a fraction is passed over
      {two, {{"marker", -1}, {"time", 0.53}}, "1"},  // within 30 ms of where it plays
      {two, {{"marker", 5}}, "this clip has 2 warp markers (0–1); see clip_warp_get"},
      {plain({}), {{"marker", 0}}, "this clip has 0 warp markers (0–0); see clip_warp_get"},
      {two, {{"src", 0.6}}, "no warp marker at source time 0.6000 s (see clip_warp_get)"},
      {two, {{"time", 0.6}}, "no warp marker within 30 ms of 0.600 s (see clip_warp_get)"},
      {two, json::object(), "say which marker: marker (index), src or time"},
  };
  for (const Case& c : cases) {
    auto got = markers::select_marker(clip, c.state, c.args);
    EXPECT_EQ(got.ok() ? std::to_string(*got) : got.error(), c.want) << c.args.dump();
  }
}

TEST(WarpMarkerOps, PinsAndJointMoves) {
  // Too close (under 10 ms) to the marker: the next attack beyond is pinned; the edges never.
  stretch::StretchState st = plain({{1.0, 1.0}});
  const std::vector<double> hits = {0.004, 0.3, 0.995, 1.005, 1.5, 1.996};
  EXPECT_EQ(markers::pin_around(st, hits, 0.0, 2.0, 1.0), 2u);
  ASSERT_EQ(st.markers.size(), 3u);
  EXPECT_EQ(st.markers[0].src, 0.3);
  EXPECT_EQ(st.markers[2].src, 1.5);
  // Already fixed on both sides: nothing more.
  EXPECT_EQ(markers::pin_around(st, hits, 0.0, 2.0, 1.0), 0u);

  // Two markers pushed past each other stop against each other's new places.
  model::Clip clip = model::Clip::audio("c", "a", 0.0, 2.0);
  stretch::StretchState pair = plain({{0.5, 0.5}, {1.0, 1.0}});
  const double miss = markers::place_markers(clip, pair, {0.0, 2.0}, {{0, 0.9}, {1, 0.6}});
  EXPECT_GT(miss, 0.1);
  EXPECT_LT(pair.markers[0].dst, pair.markers[1].dst);
  EXPECT_EQ(markers::place_markers(clip, pair, {0.0, 2.0}, {}), 0.0);
}

class WarpMarkers : public StretchCmds {
 protected:
  // The snare hits as detected in the drums clip, in source seconds.
  std::vector<double> hits() {
    const json listed = ok("clip_warp_transients", {{"clip", "clip_drums"}});
    std::vector<double> out;
    for (const json& t : listed["transients"]) out.push_back(t["source"].get<double>());
    return out;
  }
  // Where the hit nearest `near` (timeline seconds) plays now.
  double hit_time(double near) {
    const json listed = ok("clip_warp_transients", {{"clip", "clip_drums"}});
    double best = -1;
    for (const json& t : listed["transients"]) {
      const double at = t["time"].get<double>();
      if (best < 0 || std::abs(at - near) < std::abs(best - near)) best = at;
    }
    return best;
  }
  json marker_times() {
    json out = json::array();
    const json got = ok("clip_warp_get", {{"clip", "clip_drums"}});
    for (const json& m : got["markers"]) out.push_back(m["time"]);
    return out;
  }
};

TEST_F(WarpMarkers, AddKeepsTheSoundAndMovingStretchesOnlyBetweenNeighbours) {
  const std::vector<double> h = hits();
  ASSERT_GE(h.size(), 8u);
  const json first = ok("clip_warp_marker_add", {{"clip", "clip_drums"}, {"src_time", h[3]}});
  EXPECT_EQ(first["marker"]["index"], 0);
  EXPECT_NEAR(first["marker"]["time"].get<double>(), h[3], 1e-4);
  // Within 2 ms of a marker: that marker, nothing added.
  const json same = ok("clip_warp_marker_add", {{"clip", "clip_drums"}, {"src_time", h[3] + 0.001}});
  EXPECT_EQ(same["marker"]["index"], 0);
  EXPECT_EQ(same["markers"].size(), 1u);
  ok("clip_warp_marker_add", {{"clip", "clip_drums"}, {"src_time", h[2]}});
  // Snapped onto the nearest attack.
  const json snapped =
      ok("clip_warp_marker_add", {{"clip", "clip_drums"}, {"src_time", h[4] + 0.03}, {"snap", "transient"}});
  EXPECT_NEAR(snapped["marker"]["source"].get<double>(), h[4], 1e-4);
  EXPECT_NEAR(hit_time(h[3]), h[3], 0.003);

  const json neighbours = marker_times();
  ASSERT_EQ(neighbours.size(), 3u);
  const std::size_t undo = engine_->undo_depth();
  const json moved =
      ok("clip_warp_marker_move", {{"clip", "clip_drums"}, {"marker", 1}, {"to", h[3] + 0.05}});
  EXPECT_NEAR(moved["moved_ms"].get<double>(), 50.0, 0.1);
  EXPECT_EQ(engine_->undo_depth(), undo + 1);
  const json after = marker_times();
  ASSERT_EQ(after.size(), 3u) << moved.dump();
  EXPECT_EQ(after.at(0), neighbours.at(0));
  EXPECT_EQ(after.at(2), neighbours.at(2));
  EXPECT_NEAR(hit_time(h[3] + 0.05), h[3] + 0.05, 0.003);
  EXPECT_NEAR(hit_time(h[5]), h[5], 0.003);  // beyond the neighbour: untouched

  // Refusals change nothing and record nothing.
  struct Refusal {
    const char* name;
    json args;
    std::string starts;
  } refusals[] = {
      {"clip_warp_marker_move", {{"marker", 1}, {"to", h[4] + 0.1}}, "marker 1 can move between "},
      {"clip_warp_marker_move", {{"marker", 1}, {"to", true}}, "to must be seconds or bars as text"},
      {"clip_warp_marker_move", {{"marker", 1}}, "give to (timeline time), to_beat or nudge_ms"},
      {"clip_warp_marker_move", {{"markers", json::array({0, 1})}}, "with markers (several), give nudge_ms"},
      {"clip_warp_marker_add", json::object(),
       "give src_time (seconds into the source audio) or time (timeline seconds)"},
      {"clip_warp_marker_add",
       {{"src_time", 0.002}},
       "that moment is outside the clip (or right on its edge)"},
      {"clip_warp_marker_add",
       {{"src_time", h[5] + 0.125}, {"snap", "transient"}},
       "no transient within 60 ms of there; place it without snap"},
      {"clip_warp_marker_remove",
       {{"markers", json::array({1.5})}},
       "say which marker: marker (index), src or time"},
      {"clip_warp_marker_remove", {{"src", 1.2}}, "say which markers: markers (indexes), src or time"},
      {"clip_warp_marker_add", {{"src_time", 1.0}, {"clip", 5}}, "missing 'clip'"},
  };
  for (Refusal& r : refusals) {
    if (!r.args.contains("clip")) r.args["clip"] = "clip_drums";
    const std::string e = err(r.name, r.args);
    EXPECT_EQ(e.rfind(r.starts, 0), 0u) << r.name << " " << r.args.dump() << ": " << e;
  }
  EXPECT_EQ(engine_->undo_depth(), undo + 1);
  EXPECT_EQ(marker_times(), after);

  // A nudge of [0, 0] moves marker 0 once and counts both.
  const json nudged = ok("clip_warp_marker_move",
                         {{"clip", "clip_drums"}, {"markers", json::array({0, 0})}, {"nudge_ms", 5}});
  EXPECT_EQ(nudged["moved"], 2);
  EXPECT_NEAR(nudged["markers"][0]["time"].get<double>(), after[0].get<double>() + 0.005, 1e-4);

  // An index and a source time naming one marker remove it once.
  const json removed = ok("clip_warp_marker_remove", {{"clip", "clip_drums"},
                                                      {"markers", json::array({1})},
                                                      {"src", json::array({moved["marker"]["source"]})}});
  EXPECT_EQ(removed["removed"], 1);
  EXPECT_EQ(removed["markers"].size(), 2u);
}

TEST_F(WarpMarkers, QuantizePullsHitsTowardTheGrid) {
  // The hits sit 25 ms before each sixteenth line at 120 bpm (0.1, 0.35, …; lines every 0.125 s).
  EXPECT_EQ(err("clip_warp_quantize", {{"clip", "clip_drums"}, {"markers", json::array()}}),
            "nothing to quantize: this clip has no warp markers or detected attacks there");
  EXPECT_EQ(err("clip_warp_quantize", {{"clip", "clip_drums"}, {"transients", false}}),
            "nothing to quantize: this clip has no warp markers or detected attacks there");
  // The grid reader's own answers: the short one for a fraction that does not read, the hint
  // (trimmed text) where there is no fraction at all.
  const std::pair<const char*, const char*> bad_grids[] = {
      {"1/7x", "bad grid"},
      {"0/4", "bad grid"},
      {"eighth", "bad grid 'eighth' — use e.g. 1/16, 1/8T"},
      {" eighth ", "bad grid 'eighth' — use e.g. 1/16, 1/8T"}};
  for (const auto& [grid, message] : bad_grids)
    EXPECT_EQ(err("clip_warp_quantize", {{"clip", "clip_drums"}, {"grid", grid}}), message) << grid;
  const json half = ok("clip_warp_quantize", {{"clip", "clip_drums"}, {"strength", 50}});
  EXPECT_EQ(half["strength"], 0.5);
  EXPECT_GE(half["moved"].get<int>(), 7);
  const double before = half["mean_off_grid_ms_before"].get<double>();
  EXPECT_NEAR(before, 25.0, 3.0);
  EXPECT_NEAR(half["mean_off_grid_ms_after"].get<double>(), before / 2, 0.01);
  EXPECT_NEAR(hit_time(0.6), 0.6125, 0.003);

  EXPECT_EQ(err("clip_warp_quantize", {{"clip", "clip_drums"}, {"markers", json::array({99})}})
                .rfind("no marker 99: this clip has ", 0),
            0u);
  const json full =
      ok("clip_warp_quantize", {{"clip", "clip_drums"}, {"markers", json::array({2})}, {"pin", false}});
  EXPECT_EQ(full["moved"], 1);
  EXPECT_NEAR(full["mean_off_grid_ms_after"].get<double>(), 0.0, 0.01);
}

}  // namespace
