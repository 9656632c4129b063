// Frame times of the window with the cloud panel open over 200 cloud projects, the first one's
// 50 versions shown beside them (the program's own --bench line, the "cloud-many" sample
// cloud), at 1600x1000 in a virtual display with Mesa's software renderer. Goal: p99 < 8 ms.
//
// Usage: build/bench/app/cloud_panel_bench [frames (default 300)]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/window_bench.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const std::string frames = argc > 1 ? argv[1] : "300";
  char pattern[] = "/tmp/tembrix-cloud-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  const std::string out = bench_support::bench_lines(bench_support::window_bench_output(
      TEMBRIX_EXE, root, "--demo --select cloud-many --bench " + frames + " --size 1600x1000"));
  std::printf("cloud panel open, 200 projects and 50 versions, demo project, 1600x1000:\n%s", out.c_str());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
