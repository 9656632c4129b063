// The video actions' dialogs in screenshot runs of the built program (one virtual display, Xvfb
// with Mesa llvmpipe): "Export with video" over an imported video and "Where is the video now?"
// over a project whose video file has gone, each checked by the colours of its card and primary
// button in the middle of the window and by its own texts recognised there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/model/project.h"
#include "engine/model/project_file.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

TEST(VideoDialogRun, ExportAndRelinkDialogsShowTheirTexts) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  test_support::TempDir dir("tembrix-video-dialogs");
  const fs::path bars = dir / "bars.mp4";
  ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                         "smptebars=s=320x180:r=25:d=2 -c:v libx264 -pix_fmt yuv420p " +
                         ts::shell_quote(bars.string()))
                            .c_str()),
            0);
  // A saved project whose video was at a place where nothing is now.
  const fs::path song = dir / "song";
  fs::create_directories(song);
  model::Project p = model::Project::new_("Picture", 48000.0);
  p.path = song.string();
  model::Video v;
  v.path = (dir / "gone" / "reel.mp4").string();
  v.name = "reel";
  v.fps = 25;
  v.duration = 2;
  v.width = 320;
  v.height = 180;
  p.video = v;
  std::ofstream(song / "project.json") << model::write_project(p);

  struct Dialog {
    std::string args;
    std::vector<const char*> texts;
  };
  const Dialog dialogs[] = {
      {"--empty --no-assistant --cmd " +
           ts::shell_quote(R"(video_import {"path": ")" + bars.string() + R"("})") + " --select video-export",
       {"export with video", "file name", "mpeg-4 video", "quicktime movie", "folder", "cancel", "export"}},
      {ts::shell_quote(song.string()) + " --empty --no-assistant --select video-relink",
       {"where is the video now", "gone/reel", "it is not there", "video file", "choose", "cancel"}},
  };
  std::vector<ts::ShotRun> runs;
  for (const Dialog& d : dialogs) runs.push_back({d.args, ""});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs));
  for (std::size_t i = 0; i < std::size(dialogs); ++i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << ts::read_file(d / "err");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty()) << i;
    // The card (480 wide, centred) with its amber primary button; the window around it dimmed.
    const ts::Rect card{px.w / 2 - 240, px.h / 2 - 160, px.w / 2 + 240, px.h / 2 + 160};
    EXPECT_GE(ts::count_colour(px, card, 0x202327), 40000) << i;
    EXPECT_GE(ts::count_colour(px, card, 0xe3a545), 2000) << i;
    const std::string text = ts::text_in(px, card);
    for (const char* word : dialogs[i].texts)
      EXPECT_NE(text.find(word), std::string::npos) << i << ": '" << word << "' in\n" << text;
  }
}

}  // namespace
