// Frame times with the sampled-instrument panel open in its own window while its bass line
// plays (the fretboard and keys lit by the notes), and with the Chop and the Salvage panels open
// while the demo plays: the program's own --bench line (p99 of the frame build and draw time)
// at 1600x1000 in a virtual display with Mesa's software renderer. Goal: p99 < 8 ms.
//
// Usage: build/bench/app/sample_panels_bench [frames (default 240)]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons).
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
  struct Case {
    const char* name;
    const char* select;
  };
  // The bass line's clip starts where the benchmark starts playing.
  const Case cases[] = {{"Vero, bass line playing", "fxwin-sampled:clip=8"},
                        {"Chop, song playing", "fxwin-chop"},
                        {"Salvage (no crate), song playing", "fxwin-salvage"}};
  int failed = 0;
  for (const Case& c : cases) {
    test_support::TempDir dir("tembrix-sample-panels-bench");
    const std::string out = bench_support::window_bench_output(
        exe, dir.path(),
        "--bench " + std::to_string(frames) + " --size 1600x1000 --demo " +
            test_support::shell_quote((dir.path() / "song").string()) + " --select " + c.select,
        "TEMBRIX_INSTRUMENTS_DIR=" + test_support::shell_quote((dir.path() / "i").string()) +
            " TEMBRIX_SALVAGE_DIR=" + test_support::shell_quote((dir.path() / "c").string()));
    std::smatch m;
    const std::regex p99(R"(p99 (\d+\.\d+) ms)");
    if (!std::regex_search(out, m, p99)) {
      std::printf("%s: no report\n%s", c.name, out.c_str());
      ++failed;
      continue;
    }
    const double ms = std::stod(m[1]);
    std::printf("%s: %s%s\n", c.name, out.substr(0, out.find('\n')).c_str(),
                ms < 8.0 ? "" : "  (over the 8 ms goal)");
  }
  return failed == 0 ? 0 : 1;
}
