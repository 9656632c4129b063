// Frame times with each effect panel open in the inspector while the demo song plays: the
// program's own --bench line (median and p99 of the frame build and draw time) at 1600x1000 in
// a virtual display with Mesa's software renderer, the device on the master. The equaliser has
// all 24 bands on. Then the equaliser panel's share of a frame: the same song and chain (the
// 24-band equaliser and a utility after it) with the inspector on the equaliser, and on the
// utility's plain panel; the difference is what the graph with its 24 bands, the analyser, the
// header and the band strip add. Goals: p99 < 8 ms for every panel; the equaliser's share
// < 2 ms.
//
// Usage: build/bench/app/fx_panel_bench [frames (default 300)] [type ...]
// TEMBRIX_BENCH_EXE names another build of the program to measure (for comparisons).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bench/support/window_bench.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

struct FrameTimes {
  double median = 0, p99 = 0;
};

// One benchmark run of the program with `options`; none when it printed no report.
std::optional<FrameTimes> run(const std::string& exe, const test_support::TempDir& dir, int frames,
                              const std::string& options) {
  const std::string out = bench_support::window_bench_output(
      exe, dir.path(), "--bench " + std::to_string(frames) + " --size 1600x1000 " + options);
  static const std::regex line(R"(median (\d+\.\d+) ms .* p99 (\d+\.\d+) ms)");
  std::smatch m;
  if (!std::regex_search(out, m, line)) return std::nullopt;
  return FrameTimes{std::stod(m[1]), std::stod(m[2])};
}

// Bells spread from 30 Hz to about 16 kHz, boosts and cuts in turn.
std::string all_eq_bands() {
  std::string params;
  double hz = 30;
  for (int b = 1; b <= 24; ++b, hz *= 1.315) {
    if (!params.empty()) params += ", ";
    params += "\"b" + std::to_string(b) + "_on\": 1, \"b" + std::to_string(b) +
              "_freq\": " + std::to_string(static_cast<int>(hz)) + ", \"b" + std::to_string(b) +
              "_gain\": " + std::to_string(b % 2 == 0 ? -(b % 5 + 2) : b % 5 + 2);
  }
  return "{" + params + "}";
}

std::string add(const std::string& type, const std::string& params) {
  return "--cmd " + test_support::shell_quote(R"(fx_add {"target": "master", "type": ")" + type +
                                              R"(", "params": )" + params + "}");
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(std::atoi(argv[1]), 30) : 300;
  const std::vector<std::string> only(argv + std::min(argc, 2), argv + argc);
  const char* other = std::getenv("TEMBRIX_BENCH_EXE");
  const std::string exe = other != nullptr && *other != '\0' ? other : TEMBRIX_EXE;
  test_support::TempDir dir("tembrix-fx-panel-bench");
  const std::string eq = all_eq_bands();
  struct Panel {
    const char* type;
    std::string params;
  };
  const Panel panels[] = {{"eq", eq},         {"buscomp", "{}"}, {"saturator", R"({"drive_db": 12})"},
                          {"tubeeq", "{}"},   {"bassenh", "{}"}, {"retro", R"({"digital": 0.5})"},
                          {"tune", "{}"},     {"rider", "{}"},   {"voice", R"({"formant": 2})"},
                          {"resonance", "{}"}};
  int over = 0;
  for (const Panel& panel : panels) {
    if (!only.empty() && std::find(only.begin(), only.end(), panel.type) == only.end()) continue;
    const auto t =
        run(exe, dir, frames,
            "--track master " + add(panel.type, panel.params) + " --fx " + std::string(panel.type));
    if (!t) {
      std::printf("%-10s no report\n", panel.type);
      ++over;
      continue;
    }
    if (t->p99 >= 8.0) ++over;
    std::printf("%-10s median %5.2f ms  p99 %5.2f ms %s\n", panel.type, t->median, t->p99,
                t->p99 < 8.0 ? "" : "(over 8 ms)");
    std::fflush(stdout);
  }
  std::printf("%d panel(s) at or over the 8 ms goal\n", over);

  if (only.empty() || std::find(only.begin(), only.end(), "eq") != only.end()) {
    const std::string chain = "--track master " + add("eq", eq) + " " + add("utility", "{}");
    const auto with_eq = run(exe, dir, 2 * frames, chain + " --fx eq");
    const auto plain = run(exe, dir, 2 * frames, chain + " --fx utility");
    if (!with_eq || !plain) {
      std::printf("equaliser share: no report\n");
      return 0;
    }
    std::printf(
        "inspector on the equaliser: median %5.2f ms  p99 %5.2f ms; on the utility: median %5.2f ms  "
        "p99 %5.2f ms\n",
        with_eq->median, with_eq->p99, plain->median, plain->p99);
    const double median = with_eq->median - plain->median, p99 = with_eq->p99 - plain->p99;
    std::printf(
        "equaliser panel (24 bands, analyser) over the utility panel: median %+.2f ms, p99 %+.2f ms %s\n",
        median, p99, std::max(median, p99) < 2.0 ? "" : "(over 2 ms)");
  }
  return 0;
}
