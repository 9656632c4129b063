// Frame times with the inspector open on each built-in device's panel in turn: the program's
// own --bench line (p99 of the frame build and draw time) at 1600x1000 in a virtual display
// with Mesa's software renderer, the transport playing. Goal: p99 < 8 ms for every panel.
//
// Usage: build/bench/app/inspector_bench [frames (default 120)] [type ...]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "bench/support/window_bench.h"
#include "engine/dsp/registry.h"
#include "tests/support/panel_runs.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 120;
  std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  const char* other = std::getenv("TEMBRIX_BENCH_EXE");
  const std::string exe = other != nullptr && *other != '\0' ? other : TEMBRIX_EXE;
  test_support::TempDir dir("tembrix-inspector-bench");
  const std::regex p99(R"(p99 (\d+\.\d+) ms)");
  int over = 0;
  for (const dsp::BuiltinInfo& info : dsp::builtins()) {
    const std::string type(info.name);
    if (!only.empty() && std::find(only.begin(), only.end(), type) == only.end()) continue;
    const std::string out = bench_support::window_bench_output(
        exe, dir.path(),
        "--bench " + std::to_string(frames) + " --size 1600x1000 " + test_support::device_options(info));
    std::smatch m;
    if (!std::regex_search(out, m, p99)) {
      std::printf("%-12s no report\n", type.c_str());
      ++over;
      continue;
    }
    const double ms = std::stod(m[1]);
    if (ms >= 8.0) ++over;
    std::printf("%-12s p99 %6.2f ms %s\n", type.c_str(), ms, ms < 8.0 ? "" : "(over 8 ms)");
    std::fflush(stdout);
  }
  std::printf("%d panel(s) at or over the 8 ms goal\n", over);
  return 0;
}
