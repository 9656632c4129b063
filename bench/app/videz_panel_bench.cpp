// Frame times with the Videz panel open while its demo clip plays: the program's own --bench
// line (median and p99 of the frame build and draw time) at 1600x1000 in a virtual display with
// Mesa's software renderer, for the panel in its own window (the tall body with all eight
// sections), with the preset browser open, and docked in the inspector (the compact body).
// Goal: p99 < 8 ms.
//
// Usage: build/bench/app/videz_panel_bench [frames (default 300)]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "bench/support/window_bench.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 300;
  const char* other = std::getenv("TEMBRIX_BENCH_EXE");
  const std::string exe = other != nullptr && *other != '\0' ? other : TEMBRIX_EXE;
  test_support::TempDir dir("tembrix-videz-panel-bench");
  struct Case {
    const char* what;
    const char* select;
  };
  const Case cases[] = {{"own window, all sections", "fxwin-videz"},
                        {"own window, sequencer", "fxwin-videz:seq"},
                        {"own window, preset browser", "fxwin-videz:browser"},
                        {"docked, compact", "fx-videz:seq"}};
  int over = 0;
  for (const Case& c : cases) {
    const std::string out = bench_support::window_bench_output(
        exe, dir.path(),
        "--bench " + std::to_string(frames) + " --size 1600x1000 --demo --select " + c.select);
    static const std::regex line(R"(median (\d+\.\d+) ms .* p99 (\d+\.\d+) ms)");
    std::smatch m;
    if (!std::regex_search(out, m, line)) {
      std::printf("%-28s no report\n", c.what);
      ++over;
      continue;
    }
    const double p99 = std::stod(m[2]);
    if (p99 >= 8.0) ++over;
    std::printf("%-28s median %5.2f ms  p99 %5.2f ms %s\n", c.what, std::stod(m[1]), p99,
                p99 < 8.0 ? "" : "(over 8 ms)");
    std::fflush(stdout);
  }
  std::printf("%d case(s) at or over the 8 ms goal\n", over);
  return 0;
}
