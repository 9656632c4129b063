// The clip editors in screenshot runs of the built program (one virtual display): the piano
// roll on the demo's keys clip, the audio clip editor on its bass clip, the step grid on a new
// drum track and the vocal notes editor on the lead vocal (the notes fixture), each checked by the colours it
// paints in the lower panel and its own texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

// The lower panel's left part, below the arrangement, at 1600 × 1000.
constexpr ts::Rect k_lower{0, 610, 1200, 1000};

TEST(EditorRun, EachEditorPaintsItsRegionAndTexts) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-editor-runs");
  const std::string song = ts::shell_quote((dir / "song").string());
  const std::vector<ts::ShotRun> runs{
      {"--demo " + song + " --tab editor --track Keys --clip 0 --no-inspector", ""},
      {"--demo " + song + "2 --tab editor --track 'Bass DI' --clip 0 --no-inspector", ""},
      {"--empty --tab editor --no-inspector --clip 0 --cmd " +
           ts::shell_quote(R"(track_create {"type": "drums", "start": 0})"),
       ""},
      {"--demo " + song + "3 --select notes --no-inspector", ""},
  };
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs));
  struct Check {
    unsigned colour;  // a colour the editor fills large parts of its region with
    int least;
    std::vector<std::string> texts;
  };
  const Check checks[] = {
      {0xc9ccd1, 4000, {"quantize", "keys intro"}},                                      // the keys column
      {0x202327, 8000, {"normalize", "strip silence", "fit to tempo", "auto markers"}},  // the ruler strip
      {0x202327, 3000, {"kick", "snare", "closed hat", "swing"}},                        // the empty cells
      {0xc9ccd1, 4000, {"correct all", "reset notes", "waveform"}},  // the keyboard column
  };
  ASSERT_EQ(std::size(checks), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << i << ts::read_file(d / "err");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty()) << i;
    EXPECT_GE(ts::count_colour(px, k_lower, checks[i].colour), checks[i].least) << i;
    const std::string text = ts::text_in(px, k_lower);
    for (const std::string& t : checks[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << i << ": " << t << " in\n" << text;
  }
  // The piano roll's header ends in its dark rule, right above the keys and the grid (which
  // are filled after the header and must not cover it).
  const ts::Pixels roll = ts::load_png(dir / "0" / "shot.png");
  int keys_top = k_lower.y0;
  while (keys_top < k_lower.y1 && roll.at(45, keys_top) != 0xc9ccd1) ++keys_top;
  ASSERT_LT(keys_top, k_lower.y1) << "no keys column";
  EXPECT_EQ(roll.at(45, keys_top - 1), 0x0a0b0cu) << "over the keys at y " << keys_top - 1;
  EXPECT_EQ(roll.at(600, keys_top - 1), 0x0a0b0cu) << "over the grid at y " << keys_top - 1;
}

}  // namespace
