// The audio settings window and the no-sound banner in screenshot runs of the built program
// (Xvfb, Mesa llvmpipe) on the null driver: the device open, and the device unplugged while
// playing with the retry of the set-up failing; and the MIDI learn window over two links. Read
// back by text recognition in their regions and checked by the banner's card colour.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

// At 1600 x 1000 with the assistant panel open: the window's right edge 392 points in, 56 down.
constexpr ts::Rect k_window{850, 56, 1210, 700};
constexpr ts::Rect k_banner{440, 58, 1160, 150};
constexpr unsigned k_banner_card = 0x332a2d;

TEST(AudioSettingsRun, WindowBannerAndLearnWindow) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-audio-shots");
  struct Case {
    const char* word;
    ts::Rect region;
    std::vector<const char*> texts;
    std::vector<const char*> absent;
  };
  const std::vector<Case> cases = {
      {"audio-null",
       k_window,
       {"audio and midi", "driver type", "null (no sound card)", "null device", "48000 hz", "256 samples",
        "measured latency", "round trip", "none connected", "learn, then", "play test sound"},
       {"try again"}},
      {"audio-null-gone",
       k_banner,
       {"no sound: no audio output found", "no audio output device was found", "try again", "audio settings"},
       {}},
      {"audio-null-gone-settings",
       k_window,
       // The recogniser misreads the red line's first "audio" now and then: its rest is as unique.
       {"audio and midi", "output device was found. plug in", "close other music apps",
        "choose another output above", "try again"},
       {"play test sound"}},
      {"midi-learn-window",
       {560, 56, 1040, 270},
       {"midi learn", "move a control in tembrix", "either order", "no midi c", "learned in this project (2)",
        "volume, kick", "cc 74", "usb keys", "remove all"},
       {"none yet"}},
  };
  std::vector<ts::ShotRun> runs;
  for (const Case& c : cases) runs.push_back({"--demo --select " + ts::shell_quote(c.word), ""});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 4, 200));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << cases[i].word << ": " << ts::read_file(d / "err");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    const std::string text = ts::text_in(px, cases[i].region);
    for (const char* want : cases[i].texts)
      EXPECT_NE(text.find(want), std::string::npos) << cases[i].word << ": no \"" << want << "\" in:\n"
                                                    << text;
    for (const char* not_there : cases[i].absent)
      EXPECT_EQ(text.find(not_there), std::string::npos) << cases[i].word << ": \"" << not_there << "\" in:\n"
                                                         << text;
    // The banner's card only while the output is gone and the window is closed.
    const bool banner = std::string(cases[i].word) == "audio-null-gone";
    EXPECT_EQ(ts::count_colour(px, k_banner, k_banner_card) > 20000, banner) << cases[i].word;
  }
}

}  // namespace
