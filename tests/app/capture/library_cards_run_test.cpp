// The cards of the Library and Autosave dialog in a screenshot run of the built program (Xvfb,
// Mesa llvmpipe): the usage-data card with sharing off in a test run, the updates card with
// automatic checks on, read back by text recognition and checked by the colours of their pills.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

TEST(LibraryCardsRun, UsageDataAndUpdatesCardsSitBelowAutosave) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-library-cards");
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), {{"--select library", ""}}, "1600x1000", 1, 200));
  ASSERT_EQ(ts::read_file(dir / "0" / "status"), "0\n") << ts::read_file(dir / "0" / "err");
  const ts::Pixels px = ts::load_png(dir / "0" / "shot.png");
  ASSERT_FALSE(px.empty());
  // The dialog stands in the middle, 560 wide; its cards below the autosave note.
  const ts::Rect cards{500, 507, 1100, 737};
  const std::string text = ts::text_in(px, cards);
  for (const char* want : {"usage data", "share anonymous feature counts and crash locations",
                           "never your audio", "lists exactly", "updates", "check for updates automatically",
                           "check now", "once a day tembrix asks", "nothing about you or your projects"})
    EXPECT_NE(text.find(want), std::string::npos) << "no \"" << want << "\" in:\n" << text;
  // Sharing is off in a test run: its pill is grey; automatic checks are on: the selected
  // choice pill's fill, 30 % of the way from the grey toward amber.
  const ts::Rect usage_pill{515, 532, 590, 572}, updates_pill{515, 647, 590, 687};
  EXPECT_EQ(ts::count_colour(px, usage_pill, 0xe3a545), 0) << "the usage pill is off";
  EXPECT_GT(ts::count_colour(px, usage_pill, 0x2a2e33), 500) << "the usage pill's grey";
  EXPECT_GT(ts::count_colour(px, updates_pill, 0x625238), 1000) << "the updates pill's selected fill";
}

}  // namespace
