// The video lane: its texts and tile sizes, the timecode of frame counts, and its gestures
// through the raw-input hook (a drag moves the video by one `video_offset` on release, a click
// on a hit point seeks to it and nothing else).
#include "app/features/arrange/video_lane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/app/app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/app/menu/menu_app.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/timeline.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/views/view_io.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "video/lib/timecode.h"

namespace {

using Json = nlohmann::json;
using test_app::down;
using test_app::move;
using test_app::up;
namespace vu = app::video_ui;

TEST(VideoLane, TimecodesRatesAndTiles) {
  struct Tc {
    std::int64_t frames;
    bool drop;
    double fps;
    const char* text;
  } tcs[] = {{0, false, 25, "00:00:00:00"},
             {90061, false, 25, "01:00:02:11"},
             {1799, true, 30000.0 / 1001, "00:00:59;29"},
             {1800, true, 30000.0 / 1001, "00:01:00;02"},
             {17982, true, 30000.0 / 1001, "00:10:00;00"},
             {-5, false, 24, "-00:00:00:05"}};
  for (const Tc& c : tcs)
    EXPECT_EQ(::video::timecode::frames_to_tc(c.frames, c.drop, c.fps), c.text) << c.frames;
  EXPECT_EQ(vu::fps_text(25), "25");
  EXPECT_EQ(vu::fps_text(30000.0 / 1001), "29.97");
  EXPECT_FLOAT_EQ(vu::tile_width(1000, 100), 114);  // aspect clamped to 3
  EXPECT_FLOAT_EQ(vu::tile_width(100, 1000), 15.2f);
  EXPECT_FLOAT_EQ(vu::tile_width(1920, 1080), 1920.0f / 1080 * 38);
  model::Video v;
  v.width = 1920;
  v.height = 1080;
  v.fps = 25;
  v.tc_start = 3600;
  v.hits.resize(2);
  EXPECT_EQ(vu::info_line(v, true),
            "1920\u00d71080  \u00b7  25 fps  \u00b7  starts 01:00:00:00  \u00b7  2 hits");
  EXPECT_EQ(vu::info_line(v, false), "File not found  \u00b7  click the lane to find it");
}

TEST(VideoLane, APendingStartHoldsUntilTheSnapshotAgreesOrASecondPassed) {
  vu::VideoLaneState st;
  model::Video v;
  v.start = 1;
  st.pending_start = std::make_pair(3.0, 10.0);
  EXPECT_DOUBLE_EQ(vu::shown_start(st, v, 10.5), 3.0);
  EXPECT_DOUBLE_EQ(vu::shown_start(st, v, 11.2), 1.0);  // gave up after 1 s
  EXPECT_FALSE(st.pending_start);
  st.pending_start = std::make_pair(3.0, 10.0);
  v.start = 3.0;
  EXPECT_DOUBLE_EQ(vu::shown_start(st, v, 10.1), 3.0);
  EXPECT_FALSE(st.pending_start);  // the snapshot agrees
  st.drag = vu::VideoDrag{0.5, 2.25};
  EXPECT_DOUBLE_EQ(vu::shown_start(st, v, 10.1), 2.25);
}

class VideoLaneGestures : public test_app::ArrangementTest {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "cut.mp4") << "not decoded here";
    {
      engine::StateGuard state = a_.engine->lock_state();
      model::Video v;
      v.path = (dir_ / "cut.mp4").string();
      v.name = "cut.mp4";
      v.start = 1;
      v.duration = 4;
      v.fps = 25;
      v.width = 1280;
      v.height = 720;
      v.hits = {{"h1", "Door", 0.5}};
      state->project.video = v;
      engine::sync_graph(*state, a_.engine->shared());
    }
    a_.setup("project_set", {{"name", "Picture"}});  // publishes the edited project
    ASSERT_TRUE(a_.app->project->video);
    idle();
  }

  test_support::TempDir dir_{"tembrix-video-lane"};
};

// The lane lies under the ruler (30) and the marker strip (18): y 48 to 94; lanes from x 304.
TEST_F(VideoLaneGestures, DraggingTheBlockMovesTheVideoOnce) {
  EXPECT_EQ(vu::video_key(*a_.app, *a_.app->project), (dir_ / "cut.mp4").string());
  // The header's bar #4fb3c8, the block #202327 from 1 s to 5 s, the hit's marker at 1.5 s.
  EXPECT_GT(test_app::painted(0x4fb3c8, 0, 48, 3, 94), 0u);
  EXPECT_GT(test_app::painted(0x202327, 404, 51, 804, 91), 0u);
  EXPECT_GT(test_app::painted(0x4fb3c8, 449, 48, 459, 56), 0u);
  EXPECT_EQ(test_app::painted(0x4fb3c8, 460, 48, 1600, 94), 0u);
  drag(500, 80, 700, 80);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "video_offset");
  EXPECT_EQ(sent[0].args, (Json{{"start", 3.0}}));
  // Until the snapshot agrees the block stays where it was dropped.
  EXPECT_DOUBLE_EQ(vu::shown_start(vu::state(*a_.app), *a_.app->project->video, a_.app->frame_time), 3.0);
  // A drag that ends where it began sends nothing; one that would pass 0 s stops there.
  vu::state(*a_.app).pending_start.reset();
  frame({{move(500, 80), down(500, 80)}});
  frame({{move(560, 80)}});
  frame({{move(500, 80)}});
  frame({{up(500, 80)}});
  idle();
  EXPECT_TRUE(a_.sent().empty());
  drag(420, 80, 304, 80);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"start", 0.0}}));
  // At 30 points per second a 7-point move is 7/30 s: sent, and held, at 5 decimals.
  vu::state(*a_.app).pending_start.reset();
  a_.app->shared_views.arrange.px_per_sec = 30;
  idle();
  drag(400, 80, 407, 80);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"start", 1.23333}}));
  ASSERT_TRUE(vu::state(*a_.app).pending_start);
  EXPECT_EQ(vu::state(*a_.app).pending_start->first, 1.23333);
}

// The block spans y 51 to 91: a press in the lane's 3-point margins above or below it neither
// drags the video nor drops a hit point there.
TEST_F(VideoLaneGestures, TheLaneMarginsBesideTheBlockAreNotTheBlock) {
  const auto count = [](const auto& sent, const char* name) {
    return std::count_if(sent.begin(), sent.end(), [name](const auto& r) { return r.name == name; });
  };
  for (const float y : {49.0f, 93.0f}) {
    drag(500, y, 700, y);
    EXPECT_EQ(count(a_.sent(), "video_offset"), 0) << y;
    frame({{move(604, y), down(604, y)}});
    frame({{up(604, y)}});
    frame({{down(604, y)}});
    frame({{up(604, y)}});
    idle();
    EXPECT_EQ(count(a_.sent(), "video_hit_add"), 0) << y;
  }
  // Just inside the band the block takes both.
  frame({{move(604, 90), down(604, 90)}});
  frame({{up(604, 90)}});
  frame({{down(604, 90)}});
  frame({{up(604, 90)}});
  idle();
  EXPECT_EQ(count(a_.sent(), "video_hit_add"), 1);
  drag(500, 52, 700, 52);
  EXPECT_EQ(count(a_.sent(), "video_offset"), 1);
}

TEST_F(VideoLaneGestures, AHitPointSeeksAndTheLaneClickSeeksToThePointer) {
  const float hx = 304 + 150;  // 1 s start + 0.5 s
  frame({{move(hx, 80), down(hx, 80)}});
  frame({{up(hx, 80)}});
  idle();
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "transport_seek");
  EXPECT_EQ(sent[0].args, (Json{{"time", 1.5}}));
  frame({{move(604, 80), down(604, 80)}});
  frame({{up(604, 80)}});
  idle();
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"time", 3.0}}));
  // A double-click in the block drops a hit point there.
  frame({{move(704, 80), down(704, 80)}});
  frame({{up(704, 80)}});
  frame({{down(704, 80)}});
  frame({{up(704, 80)}});
  idle();
  sent = a_.sent();
  const auto hit =
      std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.name == "video_hit_add"; });
  ASSERT_NE(hit, sent.end());
  EXPECT_EQ(hit->args, (Json{{"time", 4.0}}));
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.name == "video_hit_add"; }),
            1);
}

// The lane's menu on a right-click: the engine answers the video commands, so its rows send
// them; the viewer switch is the window's own and sends nothing.
TEST_F(VideoLaneGestures, TheLaneMenuSendsTheVideoCommands) {
  ASSERT_TRUE(app::menu::video_commands_available(*a_.app));
  const auto open_menu = [this] {
    frame({{move(604, 80), down(604, 80, 1)}});
    frame({{up(604, 80, 1)}});
    frame({{move(605, 81)}});
  };
  open_menu();
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  EXPECT_EQ(rows,
            (std::vector<std::string>{"Drop hit point at playhead (H)", "Find picture cuts",
                                      "Delete all hit points", "Hide viewer", "Move video to playhead",
                                      "Find video file\u2026", "Export with video\u2026", "Remove video"}));
  a_.sent();
  auto click = [this](const app::shell::RawInput& in) { frame(in); };
  test_app::click_entry(click, "Hide viewer");
  idle();
  EXPECT_TRUE(vu::state(*a_.app).viewer_hidden);
  EXPECT_TRUE(a_.sent().empty());
  open_menu();
  test_app::click_entry(click, "Remove video");
  idle();
  const auto sent = a_.sent();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const auto& r) { return r.name == "video_remove"; }),
            1);
}

// The lane's requests of the application that a click makes, recorded.
struct VideoLaneAsks final : test_app::QuietRequests {
  std::vector<std::string> asked;
  void relink_video() override { asked.push_back("relink_video"); }
};

// Without the application: a click on the block seeks to the pointer through the sink when the
// file is there, and asks where it is now when it is not.
TEST(VideoLaneView, AClickSeeksOrAsksWhereTheFileIs) {
  test_support::TempDir dir("tembrix-video-lane-view");
  std::ofstream(dir / "cut.mp4") << "not decoded here";
  struct Case {
    const char* file;
    std::vector<std::pair<std::string, Json>> sent;
    std::vector<std::string> asked;
  } cases[] = {{"cut.mp4", {{"transport_seek", Json{{"time", 2.0}}}}, {}},
               {"gone.mp4", {}, {"relink_video"}}};
  for (const Case& c : cases) {
    model::Project project;
    model::Video v;
    v.path = (dir / c.file).string();
    v.name = c.file;
    v.start = 1;
    v.duration = 4;
    v.fps = 25;
    project.video = v;
    test_app::ViewWorldOf<VideoLaneAsks> w(project);
    w.snap.frame_time = 10.0;
    vu::VideoLaneState st;
    test_app::HeadlessUi ui(1600, 900);
    const app::arrange::TimeView view{{304, 94, 1600, 900}, 0, 100};
    auto frame = [&](app::shell::RawInput in) {
      ui.frame(in, [&](const app::views::Area& area) {
        vu::video_lane(w.io, st, area, {48, 0, 304, 1600}, view);
      });
    };
    frame({{move(504, 80)}});
    frame({{move(504, 80), down(504, 80)}});
    frame({{up(504, 80)}});
    EXPECT_EQ(w.sink.sent, c.sent) << c.file;
    EXPECT_EQ(w.requests.asked, c.asked) << c.file;
  }
}

}  // namespace
