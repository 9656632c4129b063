#pragma once
// Screenshot runs of the built program for the view tests: a batch of runs in one virtual
// display (Xvfb with Mesa llvmpipe), each with folders of its own, and the reading of what
// they wrote: the picture's pixels, colours counted in a region, text recognised in a region.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

std::string read_file(const std::filesystem::path& p);

// `s` in single quotes for a POSIX shell.
inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Whether the machine can give a virtual display (Xvfb; tests skip without it).
bool has_virtual_display();

// The demo songs' audio made for this test run (tests/support/demo_audio.cmake), when it is
// there and was made after `exe` was built; else none, and each run renders its own. A run
// imports it when TEMBRIX_DEMO_AUDIO names it.
std::optional<std::filesystem::path> made_demo_audio(const std::string& exe);

// One run of the program: its arguments (shell words, already quoted where needed, without the
// screenshot and size options) and extra "NAME=value" words for its environment (values
// without blanks).
struct ShotRun {
  std::string args;
  std::string env;
};

// Runs `exe --screenshot <dir>/<i>/shot.png --size <size> <args>` for every run, `parallel` at
// a time, in one virtual display. Run i writes <dir>/<i>/shot.png, out, err and status (its exit
// status and a newline); its settings, library, kits, home, temporary and runtime folders are its
// own under <dir>/<i>, and the update host and the usage endpoint point at a dead local port.
// The runs import the demo song's audio made once for the test run, and find the Tonecast
// demo's song made, when they are there.
// Each run may take as long as the batch (its own watchdog's bound is `timeout_s`). False when
// the virtual display itself failed or the batch passed `timeout_s`.
bool run_shots(const std::string& exe, const std::filesystem::path& dir, const std::vector<ShotRun>& runs,
               const std::string& size = "1600x1000", int parallel = 4, int timeout_s = 300);

struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // [x0, x1) x [y0, y1)
};

// The inspector panel's rectangle from a run's standard output (TEMBRIX_PANEL_RECT=1 prints
// "panel_rect x y w h").
std::optional<Rect> panel_rect(const std::string& out);

// A decoded picture's colours, 0xRRGGBB; empty when the file is missing or no PNG.
struct Pixels {
  int w = 0, h = 0;
  std::vector<unsigned> rgb;
  unsigned at(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h ? rgb[static_cast<std::size_t>(y) * w + x] : 0;
  }
  bool empty() const { return rgb.empty(); }
};
Pixels load_png(const std::filesystem::path& png);
Pixels decode_png(const std::string& bytes);

// How many pixels of the region have the colour (the region is clipped to the picture).
int count_colour(const Pixels& px, Rect r, unsigned rgb);

// Calls `check(i)` for every i below `n`, two at a time (a thread of its own beside the caller's):
// for the reading of a batch's pictures, whose text recognition takes most of a check. The
// test's assertions may be used in `check`; an ASSERT ends that call only.
void for_each_shot(std::size_t n, const std::function<void(std::size_t)>& check);

// The text recognised in the region, in lower case, one recognised line per line. The region is
// cut out, turned grey and inverted (dark text on light reads best) and scaled three times.
std::string text_in(const Pixels& px, Rect r);

}  // namespace test_support
