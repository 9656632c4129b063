// The Tide panel's SYNTH view in its own window while the demo song plays a held sixteen-note
// chord on it: the program's own --bench line (median and p99 of the frame build and draw time)
// at 1600x1000 in a virtual display with Mesa's software renderer, and the panel's own frame-time
// lines (TEMBRIX_TIDE_TIMING). Then the preset browser's search over every factory preset, timed
// per query in this process. Goals: frame p99 < 8 ms; a search < 1 ms.
//
// Usage: build/bench/app/tide_panel_bench [frames (default 300)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/features/inspector/panels/tide_panel.h"
#include "bench/support/window_bench.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 300;
  test_support::TempDir dir("tembrix-tide-panel-bench");
  const std::string out = bench_support::window_bench_output(
      TEMBRIX_EXE, dir.path(),
      "--bench " + std::to_string(frames) + " --size 1600x1000 --demo " +
          test_support::shell_quote((dir / "song").string()) + " --select fxwin-tide:::chord16",
      "TEMBRIX_TIDE_TIMING=1");
  std::printf("%s", bench_support::bench_lines(out).c_str());
  for (std::size_t at = out.find("tide panel:"); at != std::string::npos;
       at = out.find("tide panel:", at + 1))
    std::printf("%s\n", out.substr(at, out.find('\n', at) - at).c_str());
  static const std::regex line(R"(p99 (\d+\.\d+) ms)");
  std::smatch m;
  if (std::regex_search(out, m, line))
    std::printf("SYNTH view, 16 voices: frame p99 %s ms %s\n", m[1].str().c_str(),
                std::stod(m[1]) < 8.0 ? "" : "(over 8 ms)");

  const std::vector<app::inspector::tide::PresetItem> items = app::inspector::tide::preset_items();
  const char* queries[] = {"", "bass", "pad warm", "supersaw wide", "x", "lead mono legato", "bell"};
  std::vector<double> times;
  std::size_t kept = 0;
  for (int round = 0; round < 200; ++round)
    for (const char* q : queries) {
      const auto t0 = std::chrono::steady_clock::now();
      kept += app::inspector::tide::filter_presets(items, q).size();
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  const double p99 = times[times.size() * 99 / 100];
  std::printf("preset search over %zu presets: mean %.4f ms  median %.4f ms  p99 %.4f ms  max %.4f ms %s\n",
              items.size(), total / static_cast<double>(times.size()), times[times.size() / 2], p99,
              times.back(), p99 < 1.0 ? "" : "(p99 over 1 ms)");
  (void)kept;
  return 0;
}
