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
    const std::string cmd =
        "env TEMBRIX_SETTINGS_DIR=" + test_support::shell_quote((dir.path() / "s").string()) +
        " TEMBRIX_LIBRARY_DIR=" + test_support::shell_quote((dir.path() / "l").string()) +
        " LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1920x1200x24' " + test_support::shell_quote(exe) +
        " --bench " + std::to_string(frames) + " --size 1600x1000 " + test_support::device_options(info) +
        " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, pipe)) out += buf;
      pclose(pipe);
    }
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
