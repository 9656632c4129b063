// Frame times with the Current chord device's panel open while the demo song plays its keys
// through it (chords sounding, the cells glowing, the trigger map and NOW PLAYING following):
// the program's own --bench line (median and p99 of the frame build and draw time) at
// 1600x1000 in a virtual display with Mesa's software renderer, in the panel's own window (the
// full body) and docked in the inspector (the compact body). Goal: p99 < 8 ms.
//
// Usage: build/bench/app/current_panel_bench [frames (default 300)] [demo word ...]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "bench/support/window_bench.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 300;
  const char* other = std::getenv("TEMBRIX_BENCH_EXE");
  const std::string exe = other != nullptr && *other != '\0' ? other : TEMBRIX_EXE;
  std::vector<std::string> words;
  for (int i = 2; i < argc; ++i) words.emplace_back(argv[i]);
  if (words.empty()) words = {"fxwin-current:idle", "fx-current:idle"};
  int failed = 0;
  for (const std::string& word : words) {
    test_support::TempDir dir("tembrix-current-bench");
    const std::string out = bench_support::window_bench_output(
        exe, dir.path(), "--bench " + std::to_string(frames) + " --size 1600x1000 --demo --select " + word);
    static const std::regex p99(R"(p99 (\d+\.\d+) ms)");
    std::smatch m;
    if (!std::regex_search(out, m, p99)) {
      std::printf("current panel (%s): no report\n%s", word.c_str(), out.c_str());
      ++failed;
      continue;
    }
    const double ms = std::stod(m[1]);
    std::printf("current panel (%s), the demo playing: %s%s\n", word.c_str(),
                out.substr(0, out.find('\n')).c_str(), ms < 8.0 ? "" : "  (over the 8 ms goal)");
  }
  return failed == 0 ? 0 : 1;
}
