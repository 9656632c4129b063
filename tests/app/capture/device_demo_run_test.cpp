// The device demo words in the built program's screenshot runs (Xvfb, Mesa llvmpipe): each run
// ends by itself, writes its picture and shows the device's panel, docked for "fx-" and in the
// larger floating window for "fxwin-".
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

// How many different colours the rectangle holds: a drawn panel has many, an empty one few.
std::size_t colours_in(const fs::path& png, int x, int y, int w, int h) {
  const ts::Pixels px = ts::load_png(png);
  std::set<unsigned> seen;
  for (int j = y; j < std::min(y + h, px.h); ++j)
    for (int i = x; i < std::min(x + w, px.w); ++i) seen.insert(px.at(i, j));
  return seen.size();
}

TEST(DeviceDemoRun, EachWordShowsItsDeviceAndEndsByItself) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  ts::TempDir dir("tembrix-device-demos");
  const fs::path root = dir.path();
  struct Case {
    const char* word;
    const char* rect;  // the panel's rectangle: x, y, width, height in pixels
  };
  const Case cases[] = {
      {"fx-eq", "758 662 470 314"},      {"fx-current:write:arp", "758 662 470 314"},
      {"fxwin-amp", "96 62 1040 640"},   {"fx-videz:seq", "758 662 470 314"},
      {"fx-breaker", "758 662 470 314"}, {"fx-sampled", "758 662 470 314"},
  };
  std::vector<ts::ShotRun> runs;
  for (const Case& c : cases)
    runs.push_back({"--demo --select " + ts::shell_quote(c.word), "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, root, runs, "1600x1000", 1, 120));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path d = root / std::to_string(i);
    const std::string out = ts::read_file(d / "out"), err = ts::read_file(d / "err");
    EXPECT_EQ(ts::read_file(d / "status"), "0\n") << cases[i].word << ": " << err;
    EXPECT_EQ(out, "panel_rect " + std::string(cases[i].rect) + "\nwrote " + (d / "shot.png").string() +
                       " (1600x1000)\n")
        << cases[i].word << ": " << err;
    // No demo command failed (the song builder's own summary line aside).
    std::string failures = err;
    if (const auto at = failures.find("tembrix: demo project:"); at != std::string::npos)
      failures.erase(at, failures.find('\n', at) - at);
    EXPECT_EQ(failures.find("tembrix: demo "), std::string::npos) << cases[i].word << ": " << err;
    EXPECT_EQ(failures.find("tembrix: no built-in"), std::string::npos) << cases[i].word << ": " << err;
    int x = 0, y = 0, w = 0, h = 0;
    std::istringstream(cases[i].rect) >> x >> y >> w >> h;
    EXPECT_GT(colours_in(d / "shot.png", x, y, w, h), 40u) << cases[i].word << ": the panel is empty";
  }
}

}  // namespace
