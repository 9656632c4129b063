// The automation lanes under a track, driven through the raw-input hook: clicks, double clicks
// and drags leave as `automation_set` with the whole lane, and the project carries the points
// once they run; the pure helpers (point texts, copy and paste, bar lines, hit tests).
#include "app/features/arrange/automation_lanes.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/menu/menu_draw.h"
#include "engine/automation/lanes.h"
#include "engine/automation/param_desc.h"
#include "engine/model/project.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
using automation::Point;

// The pan lane of the first track lies under its clip row: 116 .. 176, value area 44 pt from
// y 168 (value −1) up to y 124 (value 1).
constexpr float k_pan_top = test_app::k_lanes_top + test_app::k_row;
float pan_y(double v) { return k_pan_top + 60 - 8 - static_cast<float>((v + 1) / 2 * 44); }

class AutomationLanes : public test_app::ArrangementTest {
 protected:
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    a_.setup("track_add", {{"kind", "audio"}, {"name", "Voice"}});
    const Json shown = a_.setup("automation_lane", {{"target", keys_}, {"param", "pan"}, {"shown", true}});
    EXPECT_FALSE(shown.contains("error")) << shown.dump();
    idle();
  }
  // A quiet frame long after the last one (the frame loop's clock moves on with it).
  void idle() override {
    a_.app->frame_time += 0.5;
    ArrangementTest::idle();
  }
  void tap(float x, float y) {
    frame({{test_app::move(x, y), test_app::down(x, y)}});
    frame({{test_app::up(x, y)}});
  }
  void set_points(const Json& points) {
    const Json r = a_.setup("automation_set",
                            {{"target", keys_}, {"param", "pan"}, {"mode", "all"}, {"points", points}});
    ASSERT_FALSE(r.contains("error")) << r.dump();
    idle();
  }
  std::vector<Point> pan_points() const {
    const automation::Automation* a = automation::of(*a_.app->project, keys_);
    const automation::Lane* l = a ? automation::lane(*a, "pan") : nullptr;
    return l ? l->points : std::vector<Point>{};
  }
  // The one `automation_set` sent since the last look, its points.
  Json sent_points() {
    const auto sent = a_.sent();
    if (sent.size() != 1 || sent[0].name != "automation_set") {
      ADD_FAILURE() << "expected one automation_set, got " << sent.size() << " "
                    << (sent.empty() ? "" : sent[0].args.dump());
      return Json();
    }
    EXPECT_EQ(sent[0].args["target"], keys_);
    EXPECT_EQ(sent[0].args["param"], "pan");
    EXPECT_EQ(sent[0].args["mode"], "all");
    last_ = sent;
    return sent[0].args["points"];
  }

  std::string keys_;
  std::vector<app::app::CommandRequest> last_;
};

TEST_F(AutomationLanes, AClickAddsAPointADoubleClickRemovesIt) {
  // An empty lane shows its background and the hint; a click adds one point there.
  EXPECT_GT(test_app::painted(0x0f1012, 304, k_pan_top, 1600, k_pan_top + 60), 0u);
  tap(test_app::x_at(2.0), pan_y(0.5));
  idle();
  const Json pts = sent_points();
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_DOUBLE_EQ(pts[0]["time"].get<double>(), 2.0);
  EXPECT_NEAR(pts[0]["value"].get<double>(), 0.5, 1e-6);
  EXPECT_EQ(pts[0]["curve"], "linear");
  EXPECT_EQ(pts[0]["bend"], 0);
  ASSERT_TRUE(a_.apply(last_));
  ASSERT_EQ(pan_points().size(), 1u);
  idle();

  // Within 7 points of the point a click adds nothing; elsewhere it adds exactly one point.
  tap(test_app::x_at(2.0) + 4, pan_y(0.5) + 3);
  idle();
  EXPECT_TRUE(a_.sent().empty());
  tap(test_app::x_at(3.0), pan_y(-0.5));
  idle();
  EXPECT_EQ(sent_points().size(), 2u);
  ASSERT_TRUE(a_.apply(last_));

  // A double click on the first point sends the lane without it.
  tap(test_app::x_at(2.0), pan_y(0.5));
  frame({{test_app::move(test_app::x_at(2.0), pan_y(0.5)), test_app::down(test_app::x_at(2.0), pan_y(0.5))}});
  frame({{test_app::up(test_app::x_at(2.0), pan_y(0.5))}});
  idle();
  const Json left = sent_points();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_DOUBLE_EQ(left[0]["time"].get<double>(), 3.0);
  ASSERT_TRUE(a_.apply(last_));
  EXPECT_EQ(pan_points().size(), 1u);
}

// The engine may carry the removal before the second release: that release adds nothing back.
TEST_F(AutomationLanes, TheReleaseOfADoubleClickAddsNoPoint) {
  set_points(Json::array({{{"time", 2.0}, {"value", 0.5}}, {{"time", 3.0}, {"value", -0.5}}}));
  const float x = test_app::x_at(2.0), y = pan_y(0.5);
  frame({{test_app::move(x, y), test_app::down(x, y)}});
  frame({{test_app::up(x, y)}});
  frame({{test_app::down(x, y)}});
  const Json left = sent_points();
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(a_.apply(last_));
  frame({});
  frame({{test_app::up(x, y)}});
  idle();
  EXPECT_TRUE(a_.sent().empty());
  EXPECT_EQ(pan_points().size(), 1u);
}

TEST_F(AutomationLanes, DraggingAPointMovesItWithinItsNeighbours) {
  set_points(Json::array({{{"time", 1.0}, {"value", 0.0}}, {{"time", 3.0}, {"value", 0.0}}}));
  // The second point to 4.5 s and up to 0.5: the last point has no right limit.
  drag(test_app::x_at(3.0), pan_y(0.0), test_app::x_at(4.5), pan_y(0.5));
  Json pts = sent_points();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_DOUBLE_EQ(pts[1]["time"].get<double>(), 4.5);
  EXPECT_NEAR(pts[1]["value"].get<double>(), 0.5, 1e-6);
  // The sent points stay shown until the snapshot carries them.
  EXPECT_TRUE(test_app::arrangement_view(*a_.app).record().automation.pending.has_value());
  ASSERT_TRUE(a_.apply(last_));
  idle();
  EXPECT_FALSE(test_app::arrangement_view(*a_.app).record().automation.pending.has_value());

  // The first point dragged left of 0 stops at 0; dragged past its neighbour stops there.
  // (Edits not run here stay shown for 0.6 s: the next drag waits them out.)
  drag(test_app::x_at(1.0), pan_y(0.0), 300, pan_y(0.0));
  pts = sent_points();
  EXPECT_DOUBLE_EQ(pts[0]["time"].get<double>(), 0.0);
  idle();
  drag(test_app::x_at(1.0), pan_y(0.0), test_app::x_at(6.0), pan_y(0.0));
  pts = sent_points();
  EXPECT_DOUBLE_EQ(pts[0]["time"].get<double>(), 4.5);
  idle();
  // With Shift held the point moves only vertically.
  drag(test_app::x_at(1.0), pan_y(0.0), test_app::x_at(2.0), pan_y(-1.0), app::shell::k_mod_shift);
  pts = sent_points();
  EXPECT_DOUBLE_EQ(pts[0]["time"].get<double>(), 1.0);
  EXPECT_NEAR(pts[0]["value"].get<double>(), -1.0, 1e-6);
  idle();
  // A drag that comes back to where it started sends nothing.
  const float x = test_app::x_at(1.0), y = pan_y(0.0);
  frame({{test_app::mods(app::shell::k_mod_shift), test_app::move(x, y), test_app::down(x, y)}});
  frame({{test_app::move(x, y + 20)}});
  frame({{test_app::move(x, y)}});
  frame({{test_app::up(x, y)}});
  idle();
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(AutomationLanes, ADragLeftByAVanishedLaneGivesWayToANewOne) {
  set_points(Json::array({{{"time", 1.0}, {"value", 0.0}}, {{"time", 3.0}, {"value", 0.0}}}));
  // A drag whose lane is no longer drawn (hidden or scrolled away before its release).
  app::automation_ui::AutomationUiState& st = test_app::arrangement_view(*a_.app).record().automation;
  app::automation_ui::LaneDrag stale;
  stale.kind = app::arrange::DragKind::move_point;
  stale.slot = 0;
  stale.track = "gone";
  stale.key = "volume";
  st.drag = stale;
  drag(test_app::x_at(3.0), pan_y(0.0), test_app::x_at(4.5), pan_y(0.5));
  const Json pts = sent_points();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_DOUBLE_EQ(pts[1]["time"].get<double>(), 4.5);
  EXPECT_FALSE(st.drag.has_value());
}

TEST_F(AutomationLanes, BendSelectOffsetAndPencilDrags) {
  set_points(Json::array({{{"time", 1.0}, {"value", -1.0}}, {{"time", 3.0}, {"value", 1.0}}}));
  // Bend: the middle of a rising segment dragged down 11 pt (a quarter of the value area):
  // 2.5 × 11 / 44.
  drag(test_app::x_at(2.0), pan_y(0.0), test_app::x_at(2.0), pan_y(0.0) + 11);
  Json pts = sent_points();
  ASSERT_EQ(pts.size(), 2u);
  EXPECT_NEAR(pts[0]["bend"].get<double>(), 0.625, 1e-9);

  // A range selected by dragging over empty lane time sends nothing.
  drag(test_app::x_at(5.0), pan_y(-0.9), test_app::x_at(7.0), pan_y(-0.9));
  EXPECT_TRUE(a_.sent().empty());
  const auto& sel = a_.app->shared_views.arrange.automation_range;
  ASSERT_TRUE(sel.has_value());
  EXPECT_NEAR(sel->start(), 5.0, 1e-6);
  EXPECT_NEAR(sel->end(), 7.0, 1e-6);

  // Dragging inside it lowers the range by the drag (22 pt = half the value area: from 1 to 0),
  // with 4-pt ramps (0.04 s at 100 pt/s) on both sides.
  drag(test_app::x_at(6.0), pan_y(-0.9), test_app::x_at(6.0), pan_y(-0.9) + 22);
  pts = sent_points();
  ASSERT_GE(pts.size(), 6u);
  std::vector<double> times;
  for (const Json& p : pts) times.push_back(p["time"].get<double>());
  EXPECT_NE(std::find(times.begin(), times.end(), 4.96), times.end());
  EXPECT_NE(std::find(times.begin(), times.end(), 7.04), times.end());
  for (const Json& p : pts)
    if (p["time"] == 5.0 || p["time"] == 7.0) {
      EXPECT_NEAR(p["value"].get<double>(), 0.0, 1e-6);
    }

  // The pencil (Command held) draws points along the stroke.
  drag(test_app::x_at(9.0), pan_y(0.0), test_app::x_at(10.0), pan_y(0.5), app::shell::k_mod_command);
  pts = sent_points();
  EXPECT_GE(pts.size(), 4u);
  EXPECT_DOUBLE_EQ(pts.back()["time"].get<double>(), 10.0);
  EXPECT_NEAR(pts.back()["value"].get<double>(), 0.5, 1e-6);
  ASSERT_TRUE(a_.apply(last_));
}

TEST_F(AutomationLanes, TheLaneMenuDeletesAPointAndHidesTheLane) {
  set_points(Json::array({{{"time", 1.0}, {"value", 0.0}}, {{"time", 3.0}, {"value", 0.5}}}));
  auto frame_fn = [this](const RawInput& in) { frame(in); };
  const float x = test_app::x_at(1.0), y = pan_y(0.0);
  frame({{test_app::move(x, y), test_app::down(x, y, 1)}});
  frame({{test_app::up(x, y, 1)}});
  test_app::click_entry(frame_fn, "Delete point");
  idle();
  Json pts = sent_points();
  ASSERT_EQ(pts.size(), 1u);
  EXPECT_DOUBLE_EQ(pts[0]["time"].get<double>(), 3.0);
  // On empty lane time: "Add point here (…)"; then "Hide lane".
  frame({{test_app::move(test_app::x_at(6.0), pan_y(0.5)),
          test_app::down(test_app::x_at(6.0), pan_y(0.5), 1)}});
  frame({{test_app::up(test_app::x_at(6.0), pan_y(0.5), 1)}});
  test_app::click_entry(frame_fn, "Hide lane");
  idle();
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "automation_lane");
  EXPECT_EQ(sent[0].args, (Json{{"target", keys_}, {"param", "pan"}, {"shown", false}}));
}

TEST_F(AutomationLanes, TheMastersLanesFollowTheAddRowAndTakeClicks) {
  const Json shown =
      a_.setup("automation_lane", {{"target", "master"}, {"param", "volume"}, {"shown", true}});
  ASSERT_FALSE(shown.contains("error")) << shown.dump();
  idle();
  // Two tracks (the first with its 60-pt pan lane), the 44-pt add row and the 22-pt strip.
  const float top = test_app::k_lanes_top + 2 * test_app::k_row + 60 + 44 + 22;
  EXPECT_GT(test_app::painted(0x0f1012, 304, top, 1600, top + 60), 0u);
  frame({{test_app::move(test_app::x_at(4.0), top + 30), test_app::down(test_app::x_at(4.0), top + 30)}});
  frame({{test_app::up(test_app::x_at(4.0), top + 30)}});
  idle();
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "automation_set");
  EXPECT_EQ(sent[0].args["target"], "master");
  EXPECT_EQ(sent[0].args["param"], "volume");
  ASSERT_EQ(sent[0].args["points"].size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0].args["points"][0]["time"].get<double>(), 4.0);
  ASSERT_TRUE(a_.apply(sent));
}

TEST(AutomationLaneHelpers, LaneMenuRowsAndParameterLabels) {
  model::Project project = model::Project::new_("x", 48000);
  automation::ParamDesc desc;
  desc.key = "pan";
  desc.name = "Pan";
  desc.device = "Track";
  desc.min = -1;
  desc.max = 1;
  automation::Lane lane;
  lane.param = "pan";
  lane.points = {{1, 0, automation::Curve::linear, 0.5}, {3, 1, automation::Curve::hold, 0}};
  auto texts = [](const app::menu::Menu& m) {
    std::vector<std::string> out;
    for (const auto& e : m)
      if (e.kind != app::menu::MenuEntry::Kind::separator) out.push_back(e.text);
    return out;
  };
  const app::arrange::LaneRef ref{"t1", "pan"};
  // On the first point: its rows; the last point has no hold row and a straight one no straighten.
  auto rows =
      texts(app::automation_ui::lane_menu({true, 0, ref, 1, 0}, desc, lane, std::nullopt, true, project));
  EXPECT_EQ(rows.front(), "Pan  \u00b7  Track");
  for (const char* want : {"Delete point", "Hold, then step to the next point", "Straighten the curve"})
    EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want;
  rows = texts(app::automation_ui::lane_menu({true, 1, ref, 3, 1}, desc, lane, std::nullopt, true, project));
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Hold, then step to the next point"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Straighten the curve"), rows.end());
  // Empty lane time: add, never delete; no range rows without a selection, no paste without a
  // clipboard; an empty lane has no "Clear this lane".
  automation::Lane empty = lane;
  empty.points.clear();
  rows =
      texts(app::automation_ui::lane_menu({false, 0, ref, 2, 0.5}, desc, empty, std::nullopt, true, project));
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Add point here (R50)"), rows.end()) << rows[2];
  for (const char* absent : {"Delete point", "Paste here", "Clear this lane"})
    EXPECT_EQ(std::find(rows.begin(), rows.end(), absent), rows.end()) << absent;
  // A point added between two others goes out with the lane's points in time order.
  const app::menu::Menu between =
      app::automation_ui::lane_menu({false, 0, ref, 2, 0.5}, desc, lane, std::nullopt, true, project);
  const auto add = std::find_if(between.begin(), between.end(), [](const app::menu::MenuEntry& e) {
    return e.text.starts_with("Add point here");
  });
  ASSERT_NE(add, between.end());
  const Json args = Json::parse(add->action.args);
  std::vector<double> times;
  for (const Json& p : args["points"]) times.push_back(p["time"].get<double>());
  EXPECT_EQ(times, (std::vector<double>{1, 2, 3}));
  const app::arrange::TimeSelection sel{ref, 2, 1};
  rows = texts(app::automation_ui::lane_menu({false, 0, ref, 2, 0.5}, desc, lane, sel, false, project));
  for (const char* want : {"Paste here", "Clear this lane", "Lane on"})
    EXPECT_NE(std::find(rows.begin(), rows.end(), want), rows.end()) << want;
  EXPECT_NE(std::find(rows.begin(), rows.end(), app::menu::with_key_hint("Copy range", "Ctrl+C")),
            rows.end());

  automation::ParamDesc fx;
  fx.key = automation::fx_key("eq1", "b3_gain");
  EXPECT_EQ(app::automation_ui::param_label(fx), "Band 3 gain");
  fx.key = automation::fx_key("c1", "threshold_db");
  EXPECT_EQ(app::automation_ui::param_label(fx), "Threshold");
  fx.key = automation::fx_key("ch", "chorus_rate_hz");
  EXPECT_EQ(app::automation_ui::param_label(fx), "Chorus rate");
  fx.key = automation::fx_key("x", "b_gain");
  EXPECT_EQ(app::automation_ui::param_label(fx), "B gain");
  // A band number is any 32-bit number as written, leading zeros and "+" included.
  for (const auto& [param, label] :
       std::vector<std::pair<const char*, const char*>>{{"b00000000001_gain", "Band 00000000001 gain"},
                                                        {"b+4294967295_q", "Band +4294967295 q"},
                                                        {"b4294967296_q", "B4294967296 q"},
                                                        {"b-1_q", "B-1 q"}}) {
    fx.key = automation::fx_key("x", param);
    EXPECT_EQ(app::automation_ui::param_label(fx), label) << param;
  }
  EXPECT_EQ(app::automation_ui::param_label(desc), "Pan");
}

TEST_F(AutomationLanes, AnOffLaneIsGreyWithoutFillAndTheScriptedHoverShowsItsGuide) {
  set_points(Json::array({{{"time", 1.0}, {"value", -1.0}}, {{"time", 3.0}, {"value", 1.0}}}));
  // On: the curve in the track colour lightened 28 %, no grey curve.
  EXPECT_EQ(test_app::painted(0x6e757f, 306, k_pan_top + 1, 1600, k_pan_top + 59), 0u);
  const Json off = a_.setup("automation_lane", {{"target", keys_}, {"param", "pan"}, {"read", false}});
  ASSERT_FALSE(off.contains("error")) << off.dump();
  idle();
  EXPECT_GT(test_app::painted(0x6e757f, 306, k_pan_top + 1, 1600, k_pan_top + 59), 0u);

  EXPECT_EQ(app::arrange::parse_auto_hover(" 500.5 , 140"), (panels::Vec2{500.5f, 140}));
  for (const char* bad : {"500", "a,1", "1,2,3", "", "1,",
                          "\xff"
                          "1,2"})
    EXPECT_EQ(app::arrange::parse_auto_hover(bad), std::nullopt) << bad;
}

TEST_F(AutomationLanes, CopyAndPasteKeysMoveASelectedRangeToThePlayhead) {
  set_points(Json::array({{{"time", 1.0}, {"value", -1.0}}, {{"time", 3.0}, {"value", 1.0}}}));
  drag(test_app::x_at(1.5), pan_y(-0.9), test_app::x_at(2.5), pan_y(-0.9));
  ASSERT_TRUE(a_.app->shared_views.arrange.automation_range.has_value());
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_C] = 'C';
  io.KeyMap[ImGuiKey_V] = 'V';
  auto key = [&](int k) {
    io.KeysDown[k] = true;
    frame({{test_app::mods(app::shell::k_mod_command)}});
    io.KeysDown[k] = false;
    idle();
  };
  key('C');
  const auto& st = test_app::arrangement_view(*a_.app).record().automation;
  ASSERT_EQ(st.clipboard.size(), 2u);  // the values at both ends
  EXPECT_DOUBLE_EQ(st.clipboard_length, 1.0);
  ASSERT_TRUE(a_.app->status.has_value());
  EXPECT_EQ(a_.app->status->text, "Copied 2 automation points");
  a_.app->transport.position = 6.0;
  key('V');
  const Json pts = sent_points();
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_DOUBLE_EQ(pts[2]["time"].get<double>(), 6.0);
  EXPECT_NEAR(pts[2]["value"].get<double>(), -0.5, 1e-9);
  EXPECT_DOUBLE_EQ(pts[3]["time"].get<double>(), 7.0);
  EXPECT_NEAR(pts[3]["value"].get<double>(), 0.5, 1e-9);
}

TEST(AutomationLaneHelpers, PointTextsCopyPasteAndHitTests) {
  Point p;
  p.t = 1.234567891;
  p.v = 0.5;
  p.bend = 0.12345;
  EXPECT_EQ(app::automation_ui::point_json(p),
            (Json{{"time", 1.23457}, {"value", 0.5}, {"curve", "linear"}, {"bend", 0.123}}));
  p.v = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(app::automation_ui::point_json(p)["value"].is_null());

  // A bend drag's read-out: the sign always written, a straight segment "+0" (never "-0").
  for (const auto& [bend, text] :
       {std::pair{-0.25, "curve +25 %"}, std::pair{0.5, "curve -50 %"}, std::pair{0.0, "curve +0 %"},
        std::pair{0.004, "curve +0 %"}, std::pair{-1.0, "curve +100 %"}})
    EXPECT_EQ(app::arrange::bend_readout_text(bend), text) << bend;

  // Copy a range: framed by the lane's values at its ends, inner points relative to its start.
  const std::vector<Point> lane{{0, 0, automation::Curve::linear, 0},
                                {2, 1, automation::Curve::linear, 0},
                                {4, 0, automation::Curve::linear, 0}};
  const auto clip = app::arrange::copy_range(lane, 1, 3);
  ASSERT_EQ(clip.size(), 3u);
  EXPECT_DOUBLE_EQ(clip[0].v, 0.5);
  EXPECT_DOUBLE_EQ(clip[1].t, 1.0);
  EXPECT_DOUBLE_EQ(clip[2].t, 2.0);
  EXPECT_TRUE(app::arrange::copy_range({}, 1, 3).empty());
  // The edges are linear, whatever curve the lane's first point has.
  const auto edges = app::arrange::copy_range({{0, 0, automation::Curve::hold, 0.5}, {4, 1}}, 1, 3);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[0].curve, automation::Curve::linear);
  EXPECT_EQ(edges[1].curve, automation::Curve::linear);
  EXPECT_EQ(edges[1].bend, 0.0);
  // Paste at 10 s replaces what lies there and clamps to the parameter's range.
  automation::ParamDesc desc;
  desc.min = 0;
  desc.max = 0.8;
  const auto out = app::arrange::pasted(lane, clip, 2, 3.5, desc);
  ASSERT_EQ(out.size(), 5u);  // 0, 2, then the three pasted (4 s lay inside 3.5 .. 5.5)
  EXPECT_DOUBLE_EQ(out[3].t, 4.5);
  EXPECT_DOUBLE_EQ(out[3].v, 0.8);

  // Hit tests over a lane 60 pt tall at 100 pt/s.
  desc.min = -1;
  desc.max = 1;
  const app::arrange::LaneGeometry g{{0, 0, 1000, 60}, 0, 0, 100};
  EXPECT_FLOAT_EQ(g.h(), 44);
  const std::vector<Point> two{{1, -1, automation::Curve::linear, 0}, {3, 1, automation::Curve::linear, 0}};
  EXPECT_EQ(app::arrange::point_near(two, g, desc, {g.x(1) + 6, g.y(0)}), 0u);
  EXPECT_EQ(app::arrange::point_near(two, g, desc, {g.x(1) + 8, g.y(0)}), std::nullopt);
  EXPECT_EQ(app::arrange::segment_under(two, g, desc, {g.x(2), g.y(0.5) + 4}), 0u);
  EXPECT_EQ(app::arrange::segment_under(two, g, desc, {g.x(2), g.y(0.5) + 6}), std::nullopt);
  std::vector<Point> held = two;
  held[0].curve = automation::Curve::hold;
  EXPECT_EQ(app::arrange::segment_under(held, g, desc, {g.x(2), g.y(0)}), std::nullopt);
  const app::arrange::LaneGeometry flat{{0, 0, 1000, 12}, 0, 0, 100};
  EXPECT_FLOAT_EQ(flat.h(), 1);

  // Bar lines closer than 12 pt: the later ones are skipped (2 s bars at 5 pt/s).
  model::Project project = model::Project::new_("x", 48000);
  const app::arrange::LaneGeometry narrow{{0, 0, 1000, 60}, 0, 0, 5};
  const auto xs = app::arrange::bar_line_xs(project, narrow, 0, 20);
  ASSERT_GE(xs.size(), 2u);
  EXPECT_FLOAT_EQ(xs[0], 0);
  EXPECT_FLOAT_EQ(xs[1], 20);  // 10 pt (bar 2) skipped; 20 pt (bar 3) drawn
}

}  // namespace
