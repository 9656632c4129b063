// The device demo words in the built program's screenshot runs (Xvfb, Mesa llvmpipe): each run
// ends by itself, writes its picture and shows the device's panel, docked for "fx-" and in the
// larger floating window for "fxwin-".
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/panel_runs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// How many different colours the rectangle holds: a drawn panel has many, an empty one few.
std::size_t colours_in(const fs::path& png, int x, int y, int w, int h) {
  int pw = 0, ph = 0, n = 0;
  unsigned char* data = stbi_load(png.c_str(), &pw, &ph, &n, 3);
  if (data == nullptr) return 0;
  std::set<unsigned> seen;
  for (int j = y; j < std::min(y + h, ph); ++j)
    for (int i = x; i < std::min(x + w, pw); ++i) {
      const unsigned char* p = data + (static_cast<std::size_t>(j) * pw + i) * 3;
      seen.insert((unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2]);
    }
  stbi_image_free(data);
  return seen.size();
}

TEST(DeviceDemoRun, EachWordShowsItsDeviceAndEndsByItself) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  test_support::TempDir dir("tembrix-device-demos");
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
  const auto q = test_support::shell_quote;
  std::ofstream jobs(root / "jobs.sh");
  jobs << "set -u\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string d = (root / std::to_string(i)).string();
    jobs << "mkdir -p " << q(d) << "/tmp " << q(d) << "/run\nenv XDG_RUNTIME_DIR=" << q(d)
         << "/run TMPDIR=" << q(d) << "/tmp TEMBRIX_SETTINGS_DIR=" << q(d)
         << "/s TEMBRIX_LIBRARY_DIR=" << q(d) << "/l TEMBRIX_KITS_DIR=" << q(d) << "/kits HOME=" << q(d)
         << " TEMBRIX_PANEL_RECT=1 LIBGL_ALWAYS_SOFTWARE=1 " << q(TEMBRIX_EXE) << " --demo --screenshot "
         << q(d) << "/shot.png --size 1600x1000 --select " << q(cases[i].word) << " >" << q(d) << "/out 2>"
         << q(d) << "/err\necho $? >" << q(d) << "/status\n";
  }
  jobs.close();
  const std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 1920x1200x24' bash " +
                          q((root / "jobs.sh").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const fs::path d = root / std::to_string(i);
    const std::string out = slurp(d / "out"), err = slurp(d / "err");
    EXPECT_EQ(slurp(d / "status"), "0\n") << cases[i].word << ": " << err;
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
