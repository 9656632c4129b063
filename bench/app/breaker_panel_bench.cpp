// Frame times with the Breaker panel open on the demo kit while a beat that plays all sixteen
// pads runs: the program's own --bench line (median and p99 of the frame build and draw time)
// at 1600x1000 in a virtual display with Mesa's software renderer, with the panel wide in its
// own window and narrow in the inspector. Goal: p99 < 8 ms.
//
// Usage: build/bench/app/breaker_panel_bench [frames (default 300)]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "bench/support/window_bench.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 300;
  const char* other = std::getenv("TEMBRIX_BENCH_EXE");
  const std::string exe = other != nullptr && *other != '\0' ? other : TEMBRIX_EXE;
  namespace ts = test_support;
  // Every pad of the demo kit in one bar of sixteenths, each lane offset so the glows overlap.
  const char* pads[16] = {"Kick",      "Side Stick", "Snare",    "Clap",      "Floor Tom", "Closed Hat",
                          "Pedal Hat", "Mid Tom",    "Open Hat", "High Tom",  "Crash",     "Ride",
                          "Ride Bell", "Cowbell",    "Shaker",   "Tambourine"};
  std::string lanes;
  for (int i = 0; i < 16; ++i) {
    std::string steps(16, '.');
    for (int s = i % 4; s < 16; s += 4) steps[static_cast<std::size_t>((s + i / 4) % 16)] = 'x';
    lanes += std::string(i ? ", " : "") + R"({"sound": ")" + pads[i] + R"(", "steps": ")" + steps + R"("})";
  }
  const std::string beat =
      R"(pattern_set {"track": "Workbench", "bars": 40, "start": 0.0, "lanes": [)" + lanes + "]}";
  int over = 0;
  for (const char* select : {"fxwin-breaker", "fx-breaker"}) {
    ts::TempDir dir("tembrix-breaker-bench");
    const std::string out = bench_support::window_bench_output(
        exe, dir.path(),
        "--bench " + std::to_string(frames) + " --size 1600x1000 --demo " +
            ts::shell_quote((dir.path() / "song").string()) + " --select " + select + " --cmd " +
            ts::shell_quote(beat),
        "TEMBRIX_KITS_DIR=" + ts::shell_quote((dir.path() / "kits").string()));
    static const std::regex line(R"(median (\d+\.\d+) ms .* p99 (\d+\.\d+) ms)");
    std::smatch m;
    if (!std::regex_search(out, m, line)) {
      std::printf("%-14s no report\n%s", select, out.c_str());
      ++over;
      continue;
    }
    const double p99 = std::stod(m[2]);
    if (p99 >= 8.0) ++over;
    std::printf("%-14s median %5.2f ms  p99 %5.2f ms %s\n", select, std::stod(m[1]), p99,
                p99 < 8.0 ? "" : "(over 8 ms)");
    std::fflush(stdout);
  }
  return over == 0 ? 0 : 1;
}
