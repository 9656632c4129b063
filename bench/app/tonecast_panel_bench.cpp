// Frame times with the Tonecast panel open on its capture tab (its own window, the wide
// layout) while a capture learns the amp in the engine: the program's own --bench line (p99 of
// the frame build and draw time) at 1600x1000 in a virtual display with Mesa's software
// renderer, on the demo song. Goal: p99 < 8 ms.
//
// Usage: build/bench/app/tonecast_panel_bench [frames (default 240)]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons);
// TEMBRIX_NAM_DATA the folder holding input.wav (the section captured from).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "bench/support/window_bench.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 240;
  const char* other = std::getenv("TEMBRIX_BENCH_EXE");
  const std::string exe = other != nullptr && *other != '\0' ? other : TEMBRIX_EXE;
  const char* data_env = std::getenv("TEMBRIX_NAM_DATA");
  const std::filesystem::path data = data_env != nullptr ? data_env : TEMBRIX_NAM_DATA;
  if (!std::filesystem::exists(data / "input.wav")) {
    std::printf("no input.wav in %s\n", data.string().c_str());
    return 1;
  }
  test_support::TempDir dir("tembrix-tonecast-bench");
  namespace ts = test_support;
  // A starting rig first, so the panel is there before the capture's quick match lands.
  const std::string load = R"(tonecast_load {"track": "Gtr L", "rig": "Crunch guitar"})";
  const std::string capture =
      R"(tonecast_capture {"track": "Gtr L", "file": ")" + (data / "input.wav").string() +
      R"(", "start": 1, "end": 9, "instrument": "guitar", "wait": false, "learn": "quick"})";
  const std::string out = bench_support::window_bench_output(
      exe, dir.path(),
      "--bench " + std::to_string(frames) + " --size 1600x1000 --demo " +
          ts::shell_quote((dir.path() / "song").string()) +
          " --select tonecast-capture --track 'Gtr L' --cmd " + ts::shell_quote(load) + " --cmd " +
          ts::shell_quote(capture) + " --fx tonecast");
  std::smatch m;
  const std::regex p99(R"(p99 (\d+\.\d+) ms)");
  if (!std::regex_search(out, m, p99)) {
    std::printf("tonecast capture tab: no report\n%s", out.c_str());
    return 1;
  }
  const double ms = std::stod(m[1]);
  std::printf("tonecast capture tab, capture running: %s%s\n", out.substr(0, out.find('\n')).c_str(),
              ms < 8.0 ? "" : "  (over the 8 ms goal)");
  return 0;
}
