// The video actions: their status texts, and the export and relink dialogs driven through the
// raw-input hook without a display over a real engine, each command run by the engine on its
// own thread and its reply shown where the user acted.
#include "app/app/video/video_actions.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app/app.h"
#include "app/app/arrange/video_lane_app.h"
#include "app/features/arrange/video_lane.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/video/sample_videos.h"

namespace {

namespace fs = std::filesystem;
namespace vu = app::video_ui;
using Json = nlohmann::json;
using test_app::down;
using test_app::move;
using test_app::up;

TEST(VideoActionTexts, RepliesAndFileNames) {
  EXPECT_EQ(vu::import_summary(
                {{"name", "reel"}, {"width", 1920}, {"height", 1080}, {"fps", 29.97}, {"duration", 12.34}}),
            "reel: 1920\u00d71080, 29.97 fps, 12.3 s");
  EXPECT_EQ(vu::import_summary({{"width", 64}, {"height", 36}, {"fps", 25.0}, {"duration", 1}}),
            "video: 64\u00d736, 25 fps, 1.0 s");
  EXPECT_EQ(vu::cuts_summary({{"cuts", Json::array({{{"time", 1}}, {{"time", 2}}})}, {"added", 1}}),
            "2 picture cuts found, 1 new hit points");
  EXPECT_EQ(vu::cuts_summary(Json::object()), "0 picture cuts found, 0 new hit points");
  EXPECT_EQ(vu::wrote_text({{"path", "/a/b/Cue 1 - with video.mp4"}}), "Wrote Cue 1 - with video.mp4");
  EXPECT_EQ(vu::wrote_text(Json::object()), "Wrote ");
  struct Name {
    const char* typed;
    const char* path;
  } names[] = {{"cue", "/out/cue.mp4"}, {"cue.mov", "/out/cue.mov"}, {"cue.MP4", "/out/cue.MP4"}};
  for (const Name& n : names) EXPECT_EQ(vu::export_path("/out", n.typed), n.path) << n.typed;
  model::Project p;
  p.name = "Film Cue 1";
  EXPECT_EQ(vu::suggested_export_name(p), "Film Cue 1 - with video.mp4");
}

class VideoDialogs : public ::testing::Test {
 protected:
  void frame(app::shell::RawInput in = {}) {
    ui_.frame(in, [this](const app::views::Area&) {
      a_.app->frame_time = ImGui::GetTime();
      vu::video_actions_step(*a_.app);
    });
  }
  // The dialog's primary button (110 × 30 at the card's bottom right, inside its 18 × 14 margin),
  // once the card has taken the size of its contents.
  void click_primary(const char* window) {
    frame();
    ImGuiWindow* w = ImGui::FindWindowByName(window);
    ASSERT_NE(w, nullptr) << window;
    const float x = w->Pos.x + w->Size.x - 18 - 55, y = w->Pos.y + w->Size.y - 14 - 15;
    frame({{move(x, y)}});
    frame({{down(x, y)}});
    frame({{up(x, y)}});
  }
  // Frames until the dialog's command has answered.
  bool answered(bool (*running)(const vu::VideoActions&)) {
    return a_.settle([&] {
      frame();
      return !running(vu::video_actions(*a_.app));
    });
  }
  std::string status() const { return a_.app->status ? a_.app->status->text : std::string(); }
  bool status_is_error() const { return a_.app->status && a_.app->status->error; }

  test_support::TempDir dir_{"tembrix-video-dialogs"};
  test_app::HeadlessUi ui_{1200, 800};
  test_app::RecordedApp a_;
};

TEST_F(VideoDialogs, WithoutAVideoTheActionsSaySo) {
  struct Case {
    const char* id;
    const char* text;
    bool error;
  } cases[] = {{"video_hit", "Hit points need a video: File \u25b8 Import Video\u2026", false},
               {"video_export", "Export with video needs a video: File \u25b8 Import Video\u2026", true},
               {"video_viewer", "No video in this project yet: File \u25b8 Import Video\u2026", false}};
  for (const Case& c : cases) {
    EXPECT_TRUE(vu::video_action(*a_.app, c.id));
    EXPECT_EQ(status(), c.text) << c.id;
    EXPECT_EQ(status_is_error(), c.error) << c.id;
  }
  EXPECT_FALSE(vu::video_actions(*a_.app).export_dialog);
  EXPECT_FALSE(vu::video_action(*a_.app, "video_remove"));
  EXPECT_TRUE(a_.sent().empty());
}

// The search is sent even without a video: the engine's refusal is the reply, shown as an error.
TEST_F(VideoDialogs, FindingCutsWithoutAVideoShowsTheEnginesRefusal) {
  ASSERT_TRUE(vu::video_action(*a_.app, "video_cuts"));
  EXPECT_TRUE(vu::video_actions(*a_.app).finding_cuts);
  EXPECT_EQ(status(), "Finding picture cuts\u2026");
  ASSERT_TRUE(answered([](const vu::VideoActions& v) { return v.finding_cuts; }));
  EXPECT_EQ(status(), "the project has no video \u2014 import one with video_import");
  EXPECT_TRUE(status_is_error());
}

// The search runs on a thread of its own; until its reply the lane's item stays "Finding…" and a
// second request sends nothing.
TEST_F(VideoDialogs, FindingCutsHoldsUntilItsReply) {
  SKIP_WITHOUT_FFMPEG();
  const Json imported = a_.setup("video_import", {{"path", video_test::sample("cuts.mp4")}});
  ASSERT_FALSE(imported.contains("error")) << imported;
  ASSERT_TRUE(vu::video_action(*a_.app, "video_cuts"));
  EXPECT_TRUE(vu::video_actions(*a_.app).finding_cuts);
  EXPECT_EQ(status(), "Finding picture cuts\u2026");
  const std::size_t pending = a_.app->reply_fns.size();
  ASSERT_TRUE(vu::video_action(*a_.app, "video_cuts"));
  EXPECT_EQ(a_.app->reply_fns.size(), pending);
  ASSERT_TRUE(answered([](const vu::VideoActions& v) { return v.finding_cuts; }));
  a_.app->swap_snapshot();
  const std::size_t hits = a_.app->project->video->hits.size();
  EXPECT_GT(hits, 0u);
  EXPECT_EQ(status(), fmt::format("{} picture cuts found, {} new hit points", hits, hits));
}

TEST_F(VideoDialogs, ExportFromTheDialogWritesTheCopyAndKeepsARefusalInTheDialog) {
  SKIP_WITHOUT_FFMPEG();
  const Json imported = a_.setup("video_import", {{"path", video_test::sample("with_sound.mp4")}});
  ASSERT_FALSE(imported.contains("error")) << imported;
  ASSERT_TRUE(vu::video_action(*a_.app, "video_export"));
  ASSERT_TRUE(vu::video_actions(*a_.app).export_dialog);
  EXPECT_EQ(vu::video_actions(*a_.app).export_dialog->name, "Untitled - with video.mp4");
  frame();
  const auto running = [](const vu::VideoActions& v) { return v.export_dialog && v.export_dialog->running; };

  // A kind of file the copy cannot be: the refusal stays in the dialog and on the status line.
  vu::video_actions(*a_.app).export_dialog->folder = dir_.path().string();
  vu::video_actions(*a_.app).export_dialog->name = "cue.avi";
  frame();
  click_primary("video_export_dialog");
  ASSERT_TRUE(vu::video_actions(*a_.app).export_dialog->running);
  EXPECT_EQ(status(), "Exporting with video\u2026");
  ASSERT_TRUE(answered(running));
  ASSERT_TRUE(vu::video_actions(*a_.app).export_dialog);
  EXPECT_EQ(vu::video_actions(*a_.app).export_dialog->error, "export with video writes .mp4, .m4v or .mov");
  EXPECT_EQ(status(), "export with video writes .mp4, .m4v or .mov");
  EXPECT_TRUE(status_is_error());

  // A name without an extension becomes an MPEG-4 file; the dialog closes on success.
  vu::video_actions(*a_.app).export_dialog->name = "cue";
  frame();
  click_primary("video_export_dialog");
  ASSERT_TRUE(answered(running));
  EXPECT_FALSE(vu::video_actions(*a_.app).export_dialog);
  EXPECT_EQ(status(), "Wrote cue.mp4");
  EXPECT_FALSE(status_is_error());
  EXPECT_TRUE(fs::exists(dir_.path() / "cue.mp4"));
  EXPECT_FALSE(fs::exists(dir_.path() / "cue.mix.wav"));
}

TEST_F(VideoDialogs, RelinkFromTheDialogFindsTheFileAgain) {
  SKIP_WITHOUT_FFMPEG();
  const fs::path moved = dir_.path() / "moved.mp4";
  fs::copy_file(video_test::sample("with_sound.mp4"), moved);
  const Json imported = a_.setup("video_import", {{"path", moved.string()}, {"audio", false}});
  ASSERT_FALSE(imported.contains("error")) << imported;
  const fs::path found = dir_.path() / "found.mp4";
  fs::rename(moved, found);
  vu::relink_video(*a_.app);
  ASSERT_TRUE(vu::video_actions(*a_.app).relink_dialog);
  EXPECT_TRUE(vu::video_actions(*a_.app).relink_dialog->missing);
  EXPECT_EQ(vu::video_actions(*a_.app).relink_dialog->path, moved.string());
  const auto running = [](const vu::VideoActions& v) { return v.relink_dialog && v.relink_dialog->running; };
  frame();

  // The old place: the engine's refusal shows in the dialog, the project keeps its record.
  click_primary("video_relink_dialog");
  ASSERT_TRUE(answered(running));
  ASSERT_TRUE(vu::video_actions(*a_.app).relink_dialog);
  EXPECT_EQ(vu::video_actions(*a_.app).relink_dialog->error, "no file at " + moved.string());
  EXPECT_TRUE(status_is_error());
  EXPECT_EQ(a_.app->project->video->path, moved.string());

  // The new place: the dialog closes, the lane looks for the file again.
  vu::state(*a_.app).path_memory = vu::VideoLaneState::PathMemory{"old", std::nullopt, a_.app->frame_time};
  vu::video_actions(*a_.app).relink_dialog->path = found.string();
  frame();
  click_primary("video_relink_dialog");
  ASSERT_TRUE(answered(running));
  EXPECT_FALSE(vu::video_actions(*a_.app).relink_dialog);
  EXPECT_EQ(status(), "Video found");
  EXPECT_FALSE(vu::state(*a_.app).path_memory);
  a_.app->swap_snapshot();
  EXPECT_EQ(a_.app->project->video->path, found.string());
}

}  // namespace
