// The video viewer as a view object: what it writes for a playhead, its picture size, the hit
// steps, and its chips and buttons drawn without a display.
#include "app/app/video/video_viewer.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/app/app.h"
#include "app/features/arrange/video_lane.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/selection.h"

namespace {

using Json = nlohmann::json;
using test_app::down;
using test_app::move;
using test_app::up;

model::Project reel(double fps, double duration) {
  model::Project p;
  p.video.emplace();
  p.video->name = "reel";
  p.video->path = "/nowhere/reel.mp4";
  p.video->fps = fps;
  p.video->duration = duration;
  p.video->width = 1920;
  p.video->height = 1080;
  return p;
}

TEST(VideoViewerTexts, FrameTimecodeBarAndPictureMessage) {
  model::Project p = reel(25, 4);
  p.video->start = 10;
  p.video->tc_start = 3600;
  struct Case {
    double playhead;
    const char* timecode;
    const char* bar_line;
    const char* message;
  };
  const Case cases[] = {
      {11.5, "01:00:01:12", "bar 6.4  \u00b7  frame 37", ""},
      {9, "00:59:59:00", "bar 5.3", "Picture starts in 1.0 s"},
      {14, "01:00:04:00", "bar 8.1", "End of picture"},  // from start + duration on
      {13.99, "01:00:03:24", "bar 7.4  \u00b7  frame 99", ""},
  };
  for (const Case& c : cases) {
    const app::video_ui::ViewerTexts t = app::video_ui::viewer_texts(p, 10, c.playhead);
    EXPECT_EQ(t.timecode, c.timecode) << c.playhead;
    EXPECT_EQ(t.bar_line, c.bar_line) << c.playhead;
    EXPECT_EQ(app::video_ui::picture_message(c.playhead - 10, 4, true, true), c.message) << c.playhead;
  }
  EXPECT_EQ(app::video_ui::picture_message(1, 4, true, false), "Loading picture\u2026");
  EXPECT_EQ(app::video_ui::picture_message(-5, 4, false, true), "Video file not found");

  // Drop-frame labels at 29.97: the first frame of minute 1 is ;02.
  model::Project ntsc = reel(30000.0 / 1001.0, 120);
  ntsc.video->drop_frame = true;
  EXPECT_EQ(app::video_ui::viewer_texts(ntsc, 0, 1800 * 1001.0 / 30000.0).timecode, "00:01:00;02");
}

TEST(VideoViewerTexts, HitOnTheFrameAndSteppingThroughHits) {
  model::Project p = reel(25, 10);
  p.video->start = 2;
  p.video->hits = {{"hit_a", "Door", 1.0}, {"hit_b", "Slam", 3.0}, {"hit_c", "Late", 3.0}};
  EXPECT_EQ(app::video_ui::viewer_texts(p, 2, 3.0).hit, 0u);
  EXPECT_EQ(app::video_ui::viewer_texts(p, 2, 5.02).hit, 1u);  // the first hit on the frame
  EXPECT_FALSE(app::video_ui::viewer_texts(p, 2, 3.05).hit);
  EXPECT_FALSE(app::video_ui::viewer_texts(p, 2, 1.0).hit);  // before the picture
  // A hit exactly at the playhead is skipped forward; none earlier does nothing.
  EXPECT_EQ(app::video_ui::step_target(p, 3.0, +1), 5.0);
  EXPECT_EQ(app::video_ui::step_target(p, 5.0, -1), 3.0);
  EXPECT_FALSE(app::video_ui::step_target(p, 3.0, -1));
  EXPECT_FALSE(app::video_ui::step_target(p, 5.0, +1));
}

TEST(VideoViewerTexts, SizesAndPictureHeights) {
  EXPECT_EQ(app::video_ui::viewer_width(0), 320);
  EXPECT_EQ(app::video_ui::viewer_width(1), 480);
  EXPECT_EQ(app::video_ui::viewer_width(2), 640);
  EXPECT_EQ(app::video_ui::picture_height(480, 239, 100), 201);    // 2.39:1
  EXPECT_EQ(app::video_ui::picture_height(480, 1080, 1920), 576);  // 9:16 stops at 1.2 × width
  EXPECT_EQ(app::video_ui::picture_height(320, 0, 0), 320);        // no size: square
  // 400 thumbnails for a long video, one every 0.5 s for a short one.
  EXPECT_EQ(app::video_ui::filmstrip_spacing(7200), 18);
  EXPECT_EQ(app::video_ui::filmstrip_spacing(10), 0.5);
}

// The viewer over a 480-wide area at 100,100: header to 126, picture of 270 to 396, footer to 436.
class ViewerView : public ::testing::Test {
 protected:
  void frame(const app::shell::RawInput& in = {}) {
    ui_.frame(in, [&](const app::views::Area&) {
      viewer_.viewer_body({project_, selection_, transport_, 0}, sink_, {100, 100, 580, 436},
                          project_.video->start, found_, hidden_);
    });
  }
  void click(float x, float y) {
    frame({{move(x, y), down(x, y)}});
    frame({{up(x, y)}});
  }

  test_app::HeadlessUi ui_{1280, 800};
  model::Project project_ = reel(25, 10);
  app::app::Selection selection_;
  app::app::TransportStatus transport_;
  app::video_ui::VideoViewer viewer_;
  test_app::RecordingSink sink_;
  bool found_ = true;
  bool hidden_ = false;
};

TEST_F(ViewerView, DrawsItsPartsAndTheHitOutline) {
  project_.video->hits = {{"hit_a", "Door", 1.0}};
  transport_.position = 1.0;
  frame();
  EXPECT_GT(test_app::painted(0x202327, 100, 100, 580, 126), 0u) << "header";
  EXPECT_GT(test_app::painted(0x000000, 100, 126, 580, 396), 0u) << "picture";
  EXPECT_GT(test_app::painted(0x4fb3c8, 100, 126, 580, 396), 0u) << "hit outline and label";
  // The outline fills pixel columns 101-102 and rows 127-128: one in from the picture's edges.
  EXPECT_EQ(test_app::painted(0x4fb3c8, 98, 126, 100.99, 396), 0u) << "outline off the picture's edge";
  EXPECT_GT(test_app::painted(0x4fb3c8, 102.99, 126, 103.01, 396), 0u) << "outline two pixels wide";
  EXPECT_GT(test_app::painted(0x4fb3c8, 100, 128.99, 110, 129.01), 0u) << "outline two rows tall";
  transport_.position = 1.2;
  frame();
  EXPECT_EQ(test_app::painted(0x4fb3c8, 100, 126, 580, 396), 0u) << "no hit on this frame";
  found_ = false;
  frame();
  EXPECT_GT(test_app::painted(0xe06a5e, 100, 126, 580, 396), 0u) << "file not found";
}

TEST_F(ViewerView, ChipsAndButtonsChangeTheViewerAndSend) {
  project_.video->hits = {{"hit_a", "Door", 1.0}, {"hit_b", "Slam", 4.0}};
  transport_.position = 2.0;
  frame();
  // Footer buttons from the right edge 580 − 8, centred on y 416.
  click(580 - 8 - 11, 416);                    // next
  click(580 - 8 - 22 - 4 - 18, 416);           // hit
  click(580 - 8 - 22 - 4 - 36 - 4 - 11, 416);  // previous
  ASSERT_EQ(sink_.sent.size(), 3u);
  EXPECT_EQ(sink_.sent[0], (std::pair<std::string, Json>{"transport_seek", {{"time", 4.0}}}));
  EXPECT_EQ(sink_.sent[1], (std::pair<std::string, Json>{"video_hit_add", {{"time", 2.0}}}));
  EXPECT_EQ(sink_.sent[2], (std::pair<std::string, Json>{"transport_seek", {{"time", 1.0}}}));

  // Header chips from the right edge 580 − 4, centred on y 113: close, dock, size.
  const int size = viewer_.size;
  for (int i = 0; i < 3; ++i) click(580 - 4 - 18 - 4 - 44 - 4 - 13, 113);
  EXPECT_EQ(viewer_.size, size);  // three clicks come back round
  click(580 - 4 - 18 - 4 - 22, 113);
  EXPECT_FALSE(viewer_.docked);
  EXPECT_FALSE(hidden_);
  click(580 - 4 - 9, 113);
  EXPECT_TRUE(hidden_);
}

// Pinned, the viewer sits 12 points in from the lanes' top right in every frame; floating, that
// is only where it first opens: hidden and shown again it stays where it was dragged.
TEST(VideoViewerWindow, PinnedFollowsTheCornerFloatingKeepsWhereItWasDragged) {
  const model::Project project = reel(25, 10);
  for (const bool pinned : {true, false}) {
    test_app::HeadlessUi ui{1280, 800};
    test_app::ViewWorld world(project);
    app::video_ui::VideoViewer viewer;
    viewer.docked = pinned;
    app::video_ui::VideoLaneState lane;
    lane.lanes_rect = panels::Rect{200, 100, 1200, 700};
    const float width = app::video_ui::viewer_width(viewer.size);
    const ImVec2 corner(1200 - 12 - width, 100 + 12);
    ImVec2 at;
    const auto frame = [&](const ImVec2* drag_to) {
      ui.frame({}, [&](const app::views::Area&) {
        // The window is drawn only where pictures can be shown.
        ImGuiIO& io = ImGui::GetIO();
        const char* renderer = io.BackendRendererName;
        io.BackendRendererName = "test";
        if (drag_to != nullptr) ImGui::SetWindowPos("video_viewer", *drag_to);
        app::video_ui::video_viewer_frame(world.io, viewer, lane);
        if (const ImGuiWindow* w = ImGui::FindWindowByName("video_viewer")) at = w->Pos;
        io.BackendRendererName = renderer;
      });
    };
    frame(nullptr);
    EXPECT_FLOAT_EQ(at.x, corner.x) << "pinned " << pinned;
    EXPECT_FLOAT_EQ(at.y, corner.y) << "pinned " << pinned;
    const ImVec2 dragged(300, 400);
    frame(&dragged);
    lane.viewer_hidden = true;
    frame(nullptr);
    frame(nullptr);
    lane.viewer_hidden = false;
    frame(nullptr);
    frame(nullptr);
    const ImVec2 expected = pinned ? corner : dragged;
    EXPECT_FLOAT_EQ(at.x, expected.x) << "pinned " << pinned;
    EXPECT_FLOAT_EQ(at.y, expected.y) << "pinned " << pinned;
  }
}

// The viewer's own settings belong to the run: a project without a video lets go of the
// player and its pictures, not of where and how large the viewer was.
TEST(VideoViewerSettings, OutliveAProjectWithoutVideo) {
  test_app::HeadlessUi ui{1280, 800};
  app::app::App app;
  app::video_ui::VideoViewer& before = app.view_states.of<app::video_ui::VideoViewer>();
  before.docked = false;
  before.size = 2;
  before.key = "/nowhere/reel.mp4";
  app.project = std::make_shared<const model::Project>();
  app::video_ui::video_pictures_step(app);
  const auto* after = app.view_states.find<app::video_ui::VideoViewer>();
  ASSERT_NE(after, nullptr);
  EXPECT_FALSE(after->docked);
  EXPECT_EQ(after->size, 2);
  EXPECT_TRUE(after->key.empty());
  EXPECT_FALSE(after->player);
  EXPECT_FALSE(after->thumbs);
}

}  // namespace
