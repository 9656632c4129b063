// The screenshot words that prepare a view over the demo song (tempo changes, a spoken request
// listening or being sent, the voice settings switched off, a dragged warp marker,
// the sustain pedal, MIDI learn, the plugins tab, the online library, a drum pattern, the
// update card, the assistant's sign-in) in screenshot runs of the built program, one virtual
// display for all; each checked by the texts read in its view's region of the window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

// A word, the texts its view shows and the regions of the 1600 x 1000 window they are read in
// (the view's own panel or bar: a whole window's reading takes ten times as long).
struct WordShot {
  const char* word;
  std::initializer_list<const char*> texts;
  std::initializer_list<ts::Rect> regions;
  const char* env = "";
};

TEST(ScreenWordsRun, EveryWordShowsItsView) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  test_support::TempDir dir("tembrix-screen-words");
  // The online library: one loop, served from a folder.
  fs::create_directories(dir / "server" / "sounds");
  std::ofstream(dir / "server" / "sounds" / "catalog.json")
      << R"({"packs": [], "items": [{"t": "loop", "p": "synth-loops", "n": "Pulse Drift", "i": "synth", "b": 120,
           "f": [["wav", "sounds/files/loops/pulse.wav"]]}]})";
  const std::string library = "TEMBRIX_SOUNDS_URL=file://" + (dir / "server").string();
  // The regions: the tempo lane's header, the top bar, the lower editor (left of the inspector,
  // right of the sounds browser when it is open), MIDI learn's card, the sounds browser's
  // header and list, the update card at the lower right, the assistant panel. The plugins tab's
  // tool row is read apart from its list (read whole, "Scan" came out as "Sean").
  const WordShot shots[] = {
      {"tempo", {"tempo", "meter", "4 points", "1 meter change"}, {{0, 60, 310, 135}}},
      // The voice pill in the top bar while a spoken request listens.
      {"talk", {"listening"}, {{0, 0, 1600, 46}}},
      {"talk-send", {"sending"}, {{0, 0, 1600, 46}}},
      {"talk-off", {"hold to talk", "off"}, {{1230, 46, 1600, 1000}}},
      // The vocal in the clip editor, stretched by its placed and nudged warp marker.
      {"warp-drag", {"audio editor", "stretched"}, {{0, 598, 1230, 1000}}},
      {"pedal", {"sust", "piano roll"}, {{0, 598, 770, 1000}}},
      {"learn", {"midi learn", "done"}, {{580, 46, 1020, 220}}},
      {"sounds-plugins",
       {"sounds", "scan for plugins", "vendor"},
       {{0, 46, 320, 110}, {320, 598, 770, 662}, {320, 662, 770, 1000}}},
      {"sounds-lib=loops:pulse", {"pulse drift"}, {{0, 46, 320, 1000}}, library.c_str()},
      {"step", {"step grid", "closed hat", "swing"}, {{320, 598, 1230, 1000}}},
      {"update", {"is available", "skip this version"}, {{1150, 760, 1600, 1000}}},
      {"assistant-join", {"you@example.com", "use my own amazon bedrock"}, {{1230, 46, 1600, 1000}}},
  };
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i)
    runs.push_back({"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) +
                        " --select " + ts::shell_quote(shots[i].word),
                    shots[i].env});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3));
  ts::for_each_shot(std::size(shots), [&](std::size_t i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << shots[i].word << ts::read_file(d / "err");
    EXPECT_EQ(ts::read_file(d / "err").find("not in this build"), std::string::npos) << shots[i].word;
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty()) << shots[i].word;
    ASSERT_EQ(px.w, 1600) << shots[i].word;
    std::string text;
    for (const ts::Rect& r : shots[i].regions) text += ts::text_in(px, r);
    for (const char* t : shots[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << shots[i].word << " " << t << ":\n" << text;
  });
}

}  // namespace
