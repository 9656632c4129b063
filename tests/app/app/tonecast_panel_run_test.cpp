// The Tonecast panel in screenshot runs of the built program (one virtual display): the demo
// song with a Tonecast on "Gtr L" on its capture tab, playing a real NAM capture or a rig
// captured from a section (its report), in the wide layout of its own window and docked in the
// inspector (the compact layout); checked by the accent its pictures paint and the texts read
// in the panel's regions.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

constexpr unsigned k_accent = 0x9ce6ee;

struct TonecastShot {
  const char* select;
  const char* cmd;                  // what puts the rig on "Gtr L"
  std::vector<const char*> header;  // texts of the top band (the rig header)
  std::vector<const char*> body;    // texts of the panel below it
  // Where the match's score and confidence stand, from the panel's top left, when they are read
  // apart: in the wide layout the score's large digits share a line with the response's labels
  // at the left, and "of 100" beside them is lost when the whole body is read.
  std::optional<ts::Rect> score;
};

TEST(TonecastPanelRun, CaptureTabWithANamCaptureAndACapturedRig) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path data(TEMBRIX_NAM_DATA);
  if (!fs::exists(data / "ui_ac10.nam")) GTEST_SKIP() << "no NAM captures at " << data;
  const std::string nam =
      R"(tonecast_load {"track": "Gtr L", "file": ")" + (data / "ui_ac10.nam").string() + R"("})";
  const std::string capture = R"(tonecast_capture {"track": "Gtr L", "file": ")" +
                              (data / "input.wav").string() +
                              R"(", "start": 1, "end": 7, "instrument": "guitar", "learn": "off"})";
  const TonecastShot shots[] = {
      {"tonecast-capture",
       nam.c_str(),
       {"nam capture", "guitar", "listen"},
       {"nam capture", "cabinet after the capture", "source"},
       std::nullopt},
      {"tonecast-capture",
       capture.c_str(),
       {"input guitar", "listen"},
       {"how close", "confidence", "of 100"},
       ts::Rect{604, 378, 1004, 478}},
      {"tonecast-capture-docked",
       capture.c_str(),
       {"input guitar"},
       {"match", "of 100", "gain"},
       std::nullopt},
  };
  test_support::TempDir dir("tembrix-tonecast-panel");
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i)
    runs.push_back({"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) +
                        " --select " + shots[i].select + " --track 'Gtr L' --cmd " +
                        ts::shell_quote(shots[i].cmd) + " --fx tonecast",
                    "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3));
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    const auto rect = ts::panel_rect(ts::read_file(d / "out"));
    ASSERT_TRUE(rect) << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty());
    // The accent: the header's mark, the chosen tabs' lines, the response curve and the knobs.
    EXPECT_GE(ts::count_colour(px, *rect, k_accent), 40) << i;
    const ts::Rect header{rect->x0, rect->y0, rect->x1, rect->y0 + 110};
    const ts::Rect body{rect->x0, rect->y0 + 90, rect->x1, rect->y1};
    const std::string top = ts::text_in(px, header);
    std::string rest = ts::text_in(px, body);
    if (const auto& s = shots[i].score)
      rest += ts::text_in(px, {rect->x0 + s->x0, rect->y0 + s->y0, rect->x0 + s->x1, rect->y0 + s->y1});
    for (const char* t : shots[i].header)
      EXPECT_NE(top.find(t), std::string::npos) << i << " " << t << ":\n" << top;
    for (const char* t : shots[i].body)
      EXPECT_NE(rest.find(t), std::string::npos) << i << " " << t << ":\n" << rest;
  }
}

}  // namespace

namespace {

// The Tonecast demo on its own track: the song scanned (its stretches grouped into rigs), the
// intro picked as the section and a made-up learning run in the capture column.
TEST(TonecastPanelRun, TheDemoShowsTheScanTheSectionAndALearningRun) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-tonecast-demo");
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(),
                            {{"--demo " + ts::shell_quote((dir / "song").string()) +
                                  " --select fxwin-tonecast:section:progress:scan",
                              "TEMBRIX_PANEL_RECT=1"}}));
  const fs::path d = dir / "0";
  ASSERT_EQ(ts::read_file(d / "status"), "0\n") << ts::read_file(d / "err");
  EXPECT_EQ(ts::read_file(d / "err").find("tembrix: demo tonecast"), std::string::npos)
      << ts::read_file(d / "err");
  const auto rect = ts::panel_rect(ts::read_file(d / "out"));
  ASSERT_TRUE(rect) << ts::read_file(d / "out");
  const std::string text = ts::text_in(ts::load_png(d / "shot.png"), *rect);
  for (const char* want :
       {"crunch guitar", "section 0:00.3 to 0:10.3", "learning the amp", "found in the song", "rig a"})
    EXPECT_NE(text.find(want), std::string::npos) << want << ":\n" << text;
}

}  // namespace

namespace {

// The Rig tab, the panel's first screen: a rig with pedals and rack effects docked in the
// inspector with its second pedal selected, and the floating panel with the cabinet selected;
// read by text recognition and the accent of the selected card, the knobs and the curve.
TEST(TonecastPanelRun, TheRigTabShowsTheChainAndTheSelectedPart) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  struct RigShot {
    const char* select;
    std::vector<const char*> texts;
  };
  const RigShot shots[] = {
      {"fx-tonecast:rig=Ambient swells:sel=2",
       {"pedals", "squeeze", "tremolo", "pedal 2 of 2", "rate", "depth"}},
      {"fxwin-tonecast:sel=cab",
       {"pedals", "amp", "cabinet", "rack", "crunch amp", "generic cabinet", "response", "+ pedal"}},
  };
  test_support::TempDir dir("tembrix-tonecast-rig");
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i)
    runs.push_back({"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) +
                        " --select " + ts::shell_quote(shots[i].select),
                    "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 2));
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    EXPECT_EQ(ts::read_file(d / "err").find("tembrix: demo tonecast"), std::string::npos)
        << ts::read_file(d / "err");
    const auto rect = ts::panel_rect(ts::read_file(d / "out"));
    ASSERT_TRUE(rect) << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty());
    EXPECT_GE(ts::count_colour(px, *rect, k_accent), 40) << i;
    const std::string text = ts::text_in(px, *rect);
    for (const char* t : shots[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << i << " " << t << ":\n" << text;
    // The first screen names no command.
    EXPECT_EQ(text.find("tonecast_"), std::string::npos) << text;
  }
}

}  // namespace
