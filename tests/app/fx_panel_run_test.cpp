// The effect panels in screenshot runs of the built program (one virtual display, Xvfb with
// Mesa llvmpipe, four runs at a time): each device on the master of an empty project with its
// panel in the inspector, checked by the colours its own pictures paint in the panel's region.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/panel_runs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string fx_read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct PanelShot {
  const char* type;
  const char* params;  // the device's parameters as JSON
  unsigned colour;     // a colour only the panel's own picture paints (#rrggbb)
  int least;           // how many pixels of it at least
};

TEST(FxPanelRun, EveryPanelPaintsItsPictures) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  const PanelShot shots[] = {
      // The total curve of the equaliser, its band 1 handle and its band strip.
      {"eq", R"({"b1_on": 1, "b1_freq": 800, "b1_gain": 6, "b2_on": 1, "b2_type": 3, "b2_freq": 60})",
       0xf4f1ea, 60},
      {"eq", R"({"b1_on": 1, "b1_freq": 800, "b1_gain": 6})", 0xe3a545, 80},
      // The even harmonics' bars (the generic panel's accent is the saturator's red).
      {"saturator", R"({"drive_db": 12, "mode": 4})", 0x4fb3c8, 30},
      {"tubeeq", R"({"low_boost_db": 5})", 0xece6da, 60},
      {"bassenh", "{}", 0x9a7bd8, 50},
      {"retro", R"({"digital": 0.5})", 0x4fb3c8, 40},
      {"buscomp", "{}", 0x5b8def, 40},
      {"tune", "{}", 0xe3a545, 150},
      {"rider", "{}", 0xe3a545, 150},
      {"voice", R"({"formant": 2})", 0x9a7bd8, 100},
      {"resonance", "{}", 0xe06a4a, 40},
  };
  test_support::TempDir dir("tembrix-fx-panels");
  const fs::path root = dir.path();
  const auto q = [](const std::string& s) { return test_support::shell_quote(s); };
  std::ofstream jobs(root / "jobs.sh");
  jobs << "set -u\nrun() {\n  d=$1; shift\n  mkdir -p \"$d\"\n"
       << "  env TEMBRIX_SETTINGS_DIR=\"$d/s\" TEMBRIX_LIBRARY_DIR=\"$d/l\" HOME=\"$d\" TEMBRIX_PANEL_RECT=1 "
       << "LIBGL_ALWAYS_SOFTWARE=1 " << q(TEMBRIX_EXE)
       << " --screenshot \"$d/shot.png\" --size 1600x1000 \"$@\" "
       << ">\"$d/out\" 2>\"$d/err\"\n}\n";
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    const std::string add = std::string(R"(fx_add {"target": "master", "type": ")") + shots[i].type +
                            R"(", "params": )" + shots[i].params + "}";
    jobs << "run " << q((root / std::to_string(i)).string()) << " --empty --track master --cmd " << q(add)
         << " --fx " << shots[i].type << " &\n[ $(jobs -r | wc -l) -ge 4 ] && wait -n\n";
  }
  jobs << "wait\n";
  jobs.close();
  const std::string cmd =
      "xvfb-run -a -s '-screen 0 1920x1200x24' bash " + q((root / "jobs.sh").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::regex rect(R"(panel_rect (\d+) (\d+) (\d+) (\d+)\n)");
  for (std::size_t i = 0; i < std::size(shots); ++i) {
    const fs::path d = root / std::to_string(i);
    const std::string out = fx_read(d / "out");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, rect)) << shots[i].type << ": " << out << fx_read(d / "err");
    const int x0 = std::stoi(m[1]), y0 = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
    int pw = 0, ph = 0, n = 0;
    unsigned char* px = stbi_load((d / "shot.png").c_str(), &pw, &ph, &n, 4);
    ASSERT_NE(px, nullptr) << shots[i].type;
    int hits = 0, outside = 0;
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) {
        const unsigned char* p = px + (static_cast<std::size_t>(y) * pw + x) * 4;
        const unsigned rgb = (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
        if (rgb != shots[i].colour) continue;
        (x >= x0 && x < x0 + w && y >= y0 && y < y0 + h ? hits : outside) += 1;
      }
    stbi_image_free(px);
    EXPECT_GE(hits, shots[i].least) << shots[i].type << " " << i << " (" << outside << " outside the panel)";
    // Nothing went wrong on the way: no diagnostics beyond the plugin hosts' start-up lines.
    EXPECT_EQ(fx_read(d / "err"),
              "tembrix: plugin host ready, 0 plugins known\ntembrix: 0 community plugins installed\n")
        << shots[i].type;
  }
}

// The demo song with an equaliser on the master, its panel in its own window (the wide
// layout) and band 3 selected: the band's colour fills its badge and accent bar in the strip.
TEST(FxPanelRun, WideEqualiserShowsTheSelectedBandsStrip) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  test_support::TempDir dir("tembrix-fx-eq-wide");
  const fs::path d = dir.path();
  const auto q = [](const std::string& s) { return test_support::shell_quote(s); };
  const std::string add =
      R"(fx_add {"target": "master", "type": "eq", "params": {"b1_on": 1, "b1_freq": 200, "b3_on": 1, "b3_freq": 3000, "b3_gain": 4}})";
  const std::string cmd =
      "env TEMBRIX_SETTINGS_DIR=" + q((d / "s").string()) + " TEMBRIX_LIBRARY_DIR=" + q((d / "l").string()) +
      " HOME=" + q(d.string()) +
      " TEMBRIX_PANEL_RECT=1 LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1920x1200x24' " +
      q(TEMBRIX_EXE) + " --demo " + q((d / "song").string()) + " --select eq-band=3 --screenshot " +
      q((d / "shot.png").string()) + " --size 1600x1000 --track master --cmd " + q(add) + " --fx eq >" +
      q((d / "out").string()) + " 2>" + q((d / "err").string());
  ASSERT_EQ(std::system(cmd.c_str()), 0) << fx_read(d / "err");
  const std::string out = fx_read(d / "out");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(out, m, std::regex(R"(panel_rect (\d+) (\d+) (\d+) (\d+)\n)"))) << out;
  const int x0 = std::stoi(m[1]), y0 = std::stoi(m[2]), w = std::stoi(m[3]), h = std::stoi(m[4]);
  ASSERT_GE(w, 780) << "the wide layout";
  int pw = 0, ph = 0, n = 0;
  unsigned char* px = stbi_load((d / "shot.png").c_str(), &pw, &ph, &n, 4);
  ASSERT_NE(px, nullptr);
  // The strip: the bottom 52 points of the panel above its 12-point margin.
  int hits = 0;
  for (int y = y0 + h - 64; y < y0 + h - 12; ++y)
    for (int x = x0; x < x0 + 60; ++x) {
      const unsigned char* p = px + (static_cast<std::size_t>(y) * pw + x) * 4;
      hits += p[0] == 0x5b && p[1] == 0x8d && p[2] == 0xef ? 1 : 0;
    }
  stbi_image_free(px);
  EXPECT_GE(hits, 150);
}

}  // namespace
