// Frame times of the window with the export dialog open while a real-time mix export runs (the
// program's own --bench line), on the demo project at 1600x1000 in a virtual display with
// Mesa's software renderer. Goal: p99 < 8 ms.
//
// Usage: build/bench/app/export_dialog_bench [frames (default 300)]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/window_bench.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const std::string frames = argc > 1 ? argv[1] : "300";
  char pattern[] = "/tmp/tembrix-export-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  // The run's own settings and temporary folder: the export writes below the latter.
  const std::string out = bench_support::bench_lines(bench_support::window_bench_output(
      TEMBRIX_EXE, root, "--demo --bench " + frames + " --size 1600x1000 --export mix --export-run progress",
      "TMPDIR=" + test_support::shell_quote(root.string())));
  std::printf("export dialog open, real-time mix export running, demo project, 1600x1000:\n%s", out.c_str());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
