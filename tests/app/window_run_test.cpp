// The built program with its window, in a virtual display of its own (xvfb-run, Mesa
// llvmpipe): screenshot runs checked by the colours of the window's bands, the benchmark line,
// and a display that cannot open.
#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a run that wrote nothing shows up as a
// failed comparison.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wraps text as one shell word. A single quote inside has to close the word, add an escaped quote
// and open it again: it's becomes 'it'\''s'.
std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Gives each test its own temporary folder for settings, library, home and captured output, so
// runs share no state with each other or with the user's account.
class WindowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves dir_ empty, and TearDown still runs, which is why it tests for an empty
    // path before removing anything.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    std::string templ = (fs::temp_directory_path() / "tembrix-winrun-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer rather than a
    // const pointer.
    dir_ = mkdtemp(templ.data());
    fs::create_directories(dir_ / "settings");
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Runs the program (in a fresh virtual display unless `display` is false); its exit status.
  int run(const std::string& args, bool display = true) {
    // Both display variables are unset for the run without a display, or the program could open
    // its window on the desktop the tests were started from.
    std::string env = std::string(display ? "env" : "env -u DISPLAY -u WAYLAND_DISPLAY") +
                      " TEMBRIX_SETTINGS_DIR=" + quote((dir_ / "settings").string()) +
                      " TEMBRIX_LIBRARY_DIR=" + quote((dir_ / "library").string()) +
                      " HOME=" + quote(dir_.string()) + " LIBGL_ALWAYS_SOFTWARE=1 ";
    // The variables stand before xvfb-run and are inherited through it by the program. The option
    // -a picks a free server number, so parallel runs do not collide.
    std::string cmd = display ? env + "xvfb-run -a -s '-screen 0 1920x1200x24' " : env;
    // Only the paths are quoted here; args goes to the shell as it is, so callers quote their own
    // pieces. Each run overwrites the out and err of the one before.
    cmd += quote(TEMBRIX_EXE) + " " + args + " >" + quote((dir_ / "out").string()) + " 2>" +
           quote((dir_ / "err").string());
    const int status = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code; -1 stands for a shell that did not exit
    // normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string out() const { return read(dir_ / "out"); }
  std::string err() const { return read(dir_ / "err"); }

  fs::path dir_;
};

struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  // Rows are stored top to bottom with four bytes a pixel: at width 1280, (240, 4) starts at byte
  // (4 * 1280 + 240) * 4 = 21440. Alpha is dropped, and the point must lie inside the image.
  unsigned rgb(int x, int y) const {
    const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
    return (unsigned{p[0]} << 16) | (unsigned{p[1]} << 8) | p[2];
  }
};

Pixels load(const fs::path& png) {
  Pixels px;
  int n = 0;
  // The last argument asks for four channels whatever the PNG holds, which the indexing in rgb
  // depends on; n only receives the file's own count.
  unsigned char* data = stbi_load(png.c_str(), &px.w, &px.h, &n, 4);
  if (data == nullptr) return px;
  px.rgba.assign(data, data + static_cast<std::size_t>(px.w) * px.h * 4);
  stbi_image_free(data);
  return px;
}

TEST_F(WindowRun, ScreenshotShowsTheBandsAndEndsByItself) {
  const fs::path shot = dir_ / "shot.png", song = dir_ / "song", mix = dir_ / "song" / "mix.wav";
  // The first --cmd carries broken JSON on purpose, and the second is a valid export.
  const int status = run(quote(song.string()) + " --screenshot " + quote(shot.string()) +
                         " --size 1280x800 --cmd 'project_set {bpm' --cmd " +
                         quote("export_mix {\"path\": \"" + mix.string() + "\"}"));
  ASSERT_EQ(status, 0) << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1280x800)\n") << err();
  // A bad --cmd entry is reported and the next one still runs.
  EXPECT_NE(err().find("tembrix: --cmd project_set: "), std::string::npos) << err();
  EXPECT_TRUE(fs::exists(mix)) << err();
  EXPECT_TRUE(fs::exists(song / "project.json"));

  const Pixels px = load(shot);
  // The size has to be asserted before the bands are read, since their fixed points index straight
  // into the pixel buffer.
  ASSERT_EQ(px.w, 1280);
  ASSERT_EQ(px.h, 800);
  struct Band {
    const char* what;
    int x, y;
    unsigned rgb;
  };
  const Band bands[] = {
      {"top bar", 240, 4, 0x202327},
      {"status strip", 1280 - 300, 800 - 3, 0x202327},
      {"arrangement background", 700, 390, 0x121315},
      {"lower tab bar", 700, 410, 0x202327},
      {"assistant panel", 1280 - 100, 300, 0x191b1e},
      {"lower panel", 200, 600, 0x191b1e},  // left of the inspector
  };
  for (const Band& b : bands) EXPECT_EQ(px.rgb(b.x, b.y), b.rgb) << b.what << " at " << b.x << "," << b.y;
}

TEST_F(WindowRun, BadSizeKeepsTheDefaultWindow) {
  const fs::path shot = dir_ / "shot.png";
  // "12x" has a width but no height; the run still succeeds, at 1600x1000.
  ASSERT_EQ(run("--screenshot " + quote(shot.string()) + " --size 12x --no-assistant"), 0) << err();
  EXPECT_EQ(out(), "wrote " + shot.string() + " (1600x1000)\n") << err();
}

TEST_F(WindowRun, BenchPrintsItsLine) {
  ASSERT_EQ(run("--bench 30 --size 1280x800"), 0) << err();
  // The frame count must echo the 30 that was asked for, while the timings are matched by shape
  // only, as they differ between machines.
  const std::regex line(R"(bench: 30 frames  mean \d+\.\d\d ms  median \d+\.\d\d ms  p95 \d+\.\d\d ms  )"
                        R"(p99 \d+\.\d\d ms  max \d+\.\d\d ms  \(13 tracks, 33 clips\)\n)");
  EXPECT_TRUE(std::regex_search(out(), line)) << out() << err();
}

TEST_F(WindowRun, NoDisplayIsAClearError) {
  EXPECT_EQ(run("--screenshot " + quote((dir_ / "x.png").string()), false), 1);
  EXPECT_NE(err().find("tembrix: cannot open the window: "), std::string::npos) << err();
  EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

}  // namespace
