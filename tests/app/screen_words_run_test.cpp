// The screenshot words that prepare a view over the demo song (tempo changes, a spoken request,
// the sustain pedal, MIDI learn, the plugins tab, the online library, a drum pattern, the
// update card, the assistant's sign-in) in screenshot runs of the built program, one virtual
// display for all; each checked by the texts read in the window.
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

struct WordShot {
  const char* word;
  std::initializer_list<const char*> texts;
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
  const WordShot shots[] = {
      {"tempo", {"tempo", "meter", "4 points", "1 meter change"}},
      // The voice pill in the top bar while a spoken request listens.
      {"talk", {"listening"}},
      {"pedal", {"sust", "piano roll"}},
      {"learn", {"midi learn", "done"}},
      {"sounds-plugins", {"sounds", "scan for plugins", "vendor"}},
      {"sounds-lib=loops:pulse", {"pulse drift"}, library.c_str()},
      {"step", {"step grid", "closed hat", "swing"}},
      {"update", {"is available", "skip this version"}},
      {"assistant-join", {"you@example.com", "use my own amazon bedrock"}},
  };
  std::vector<ts::ShotRun> runs;
  for (std::size_t i = 0; i < std::size(shots); ++i)
    runs.push_back({"--demo " + ts::shell_quote((dir / ("song" + std::to_string(i))).string()) +
                        " --select " + ts::shell_quote(shots[i].word),
                    shots[i].env});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs, "1600x1000", 3));
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    const fs::path d = dir / std::to_string(i);
    ASSERT_EQ(ts::read_file(d / "status"), "0\n") << shots[i].word << ts::read_file(d / "err");
    EXPECT_EQ(ts::read_file(d / "err").find("not in this build"), std::string::npos) << shots[i].word;
    const ts::Pixels px = ts::load_png(d / "shot.png");
    ASSERT_FALSE(px.empty()) << shots[i].word;
    const std::string text = ts::text_in(px, {0, 0, px.w, px.h});
    for (const char* t : shots[i].texts)
      EXPECT_NE(text.find(t), std::string::npos) << shots[i].word << " " << t << ":\n" << text;
  }
}

}  // namespace
