// The cloud panel's fixture words in screenshot runs of the built program, read back by colour
// and text recognition inside the panel: the full panel, the empty cloud, the running backup,
// a restored copy, the versions of a project, the delete confirmation, the share dialog and
// the signed-out panel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

TEST(CloudPanelRun, EveryScreenOfThePanel) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-cloud-shots");
  struct Case {
    const char* word;
    std::vector<const char*> texts;  // parts of lines shown, in lower case (text on amber does not read back)
    ts::Rect region;                 // where they stand in the 1600 x 1000 window
    unsigned colour = 0;             // a colour the screen must show in `region`, at least `pixels` of it
    int pixels = 0;
    // Short words read in a region of their own: among other text the recogniser misreads them.
    std::vector<std::pair<ts::Rect, const char*>> alone = {};
  };
  // The panel is 900 points wide in the middle of the window; the dialogs stand over it.
  const ts::Rect panel{355, 200, 1245, 800};
  const unsigned amber = 0xE3A545, tick_circle = 0x2C443D, selected_row = 0x332C1F;
  const std::vector<Case> cases = {
      {"cloud",
       {"tembrix cloud", "project backups and shared mixes", "this project", "night drive", "in your cloud",
        "low tide", "14 versions", "shared mixes", "not opened yet", "allow download", "signed in as",
        "12.1 gb of 100 gb"},
       panel,
       amber,
       400,
       {{{925, 328, 1065, 352}, "opened 12 times"}}},
      {"cloud-empty", {"not backed up yet", "nothing backed up yet", "no shared mixes yet"}, panel},
      {"cloud-backup",
       {"backing up night drive", "uploading 173 mb of 486 mb", "cancel"},
       panel,
       amber,
       1000},
      {"cloud-restored",
       {"night drive was restored to a new folder", "show in folder"},
       panel,
       tick_circle,
       200,
       {{{1180, 242, 1224, 270}, "ok"}}},
      {"cloud-versions",
       {"versions of", "show shared mixes", "latest", "vocals comped, bridge rewritten", "212 files",
        "restore", "delete project from cloud"},
       panel,
       selected_row,
       1000},
      {"cloud-confirm",
       {"delete night drive from your cloud?", "all 14 versions of night drive", "cancel"},
       {575, 420, 1025, 580}},
      {"cloud-share", {"share a mix", "night drive mix 4.wav", "sterling", "cancel"}, {555, 315, 1045, 685}},
      {"cloud-signin",
       {"tembrix cloud", "sign in", "enter your email to sign in or create an account"},
       {355, 385, 1245, 615},
       0,
       0,
       {{{365, 494, 1235, 522}, "you@example.com"}}},
  };
  // The panel's screens are fixtures of their own and draw the same pixels over an empty
  // project, which starts in half the time; the two whose checked region shows what stands
  // behind them run on the demo song.
  const std::set<std::string> on_the_song = {"cloud-restored", "cloud-signin"};
  std::vector<ts::ShotRun> runs;
  for (const Case& c : cases) {
    const char* project = on_the_song.contains(c.word) ? "--demo" : "--empty";
    runs.push_back({std::string(project) + " --select " + ts::shell_quote(c.word), ""});
  }
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << cases[i].word << ": " << ts::read_file(d / "err");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    const std::string text = ts::text_in(px, cases[i].region);
    for (const char* want : cases[i].texts)
      EXPECT_NE(text.find(want), std::string::npos) << cases[i].word << ": no \"" << want << "\" in:\n"
                                                    << text;
    for (const auto& [where, want] : cases[i].alone) {
      const std::string alone = ts::text_in(px, where);
      EXPECT_NE(alone.find(want), std::string::npos) << cases[i].word << ": no \"" << want << "\" in:\n"
                                                     << alone;
    }
    if (cases[i].colour != 0) {
      EXPECT_GE(ts::count_colour(px, cases[i].region, cases[i].colour), cases[i].pixels) << cases[i].word;
    }
  }
}

}  // namespace
