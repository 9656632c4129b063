// The Tide panel's views in screenshot runs of the built program (one virtual display): the
// demo song's Tide on "Keys" in its own window (SYNTH, MOD with LFO 1 on the cutoff, Env 2 and
// Macro 2, FX, the preset browser, the wavetable picker) and docked in the inspector (the compact layout);
// checked by the accent its pictures and knobs paint and the texts read in the panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

constexpr unsigned k_teal = 0x38e2c4;

struct TideShot {
  const char* word;
  unsigned colour;  // the view's accent: teal, or the LFOs' blue on the modulation view
  int least;
  std::initializer_list<const char*> texts;
  unsigned colour2 = 0;  // a second colour the view must paint, when not 0
  int least2 = 0;
};

TEST(TidePanelRun, EveryViewDrawsOnTheDemoTrack) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  const TideShot shots[] = {
      // The effects summary's chips and count, the source card's page chip and destinations.
      {"fxwin-tide",
       k_teal,
       400,
       {"wide supersaw", "basic shapes", "chorus", "more in the rack, off", "mod page", "goes to"}},
      {"fxwin-tide::mod::routed:lfo",
       0x5cb0ff,
       300,
       {"amp env", "mod wheel", "cutoff", "follower", "all connections", "6 of 32", "nothing"}},
      // The envelope's detail lists where it goes; the macro's says how much it moves.
      {"fxwin-tide::mod::routed:env2", 0x9ef0d2, 300, {"env 2", "attack", "hold", "wavetable position"}},
      {"fxwin-tide::macro", 0xe6dfc4, 60, {"macro 2", "one knob that moves 1 control at once"}},
      // The effect pictures: the chorus card's sweep in its family's violet, the library's tone
      // icons in blue.
      // The chain strip: the song's three units between IN and OUT, then ADD EFFECT.
      {"fxwin-tide::fx",
       k_teal,
       40,
       {"distortion", "tape stop", "auto wah", "resonator", "library", "movement", "dynamics", "chorus",
        "delay", "add effect", "out", "output and", "legato glide"},
       0xa89cff,
       30},
      {"fxwin-tide::fx::fxempty",
       k_teal,
       20,
       {"no effects on this sound yet", "drag one in from the library", "add effect", "library"}},
      {"fxwin-tide::fxeq", 0x5cb0ff, 60, {"tone", "space", "high", "low", "eq"}},
      // The browser opens on the playing preset: its row says LOADED, the detail pane shows
      // its macros with Load and Audition.
      {"fxwin-tide::browser",
       k_teal,
       40,
       {"all presets", "favourites", "yours", "wide supersaw", "loaded", "synthwave", "macros", "load",
        "audition", "save this sound", "name for your preset"}},
      {"fxwin-tide::browser::yours", k_teal, 40, {"save a sound below to make it yours", "shown"}},
      {"fxwin-tide::browser::yours::saved", k_teal, 40, {"night keys", "your preset", "1 shown"}},
      {"fxwin-tide::tables", k_teal, 40, {"basic shapes", "saw sync sweep", "drawbar organ"}},
      {"fx-tide", k_teal, 60, {"wide supersaw", "init"}},
      // Docked, the FX view takes the compact strip.
      {"fx-tide::fx", k_teal, 40, {"chorus", "delay"}},
  };
  test_support::TempDir dir("tembrix-tide-panel");
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i)
    runs.push_back({"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) +
                        " --select " + shots[i].word,
                    "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3));
  ts::for_each_shot(std::size(shots), [&](std::size_t i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << shots[i].word << ts::read_file(d / "err");
    const auto rect = ts::panel_rect(ts::read_file(d / "out"));
    ASSERT_TRUE(rect) << ts::read_file(d / "out");
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty());
    EXPECT_GE(ts::count_colour(px, *rect, shots[i].colour), shots[i].least) << shots[i].word;
    if (shots[i].colour2) {
      EXPECT_GE(ts::count_colour(px, *rect, shots[i].colour2), shots[i].least2) << shots[i].word;
    }
    const std::string text = ts::text_in(px, *rect);
    for (const char* t : shots[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << shots[i].word << " " << t << ":\n" << text;
  });
}

}  // namespace
