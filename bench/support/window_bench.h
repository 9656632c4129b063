#pragma once
// Benchmark runs of the built program with its window (--bench): each in a virtual display of
// its own (Xvfb with software GL), with settings and library folders of the run's own, and
// what the program printed.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/shots.h"
#include "tests/support/xvfb.h"

namespace bench_support {

// The program's standard output for `args` (shell words, quoted where needed); `env` holds
// more "NAME=value" words. Settings go to <dir>/s and the library to <dir>/l. Empty when no
// display could be started.
inline std::string window_bench_output(const std::string& exe, const std::filesystem::path& dir,
                                       const std::string& args, const std::string& env = {}) {
  test_support::Xvfb display;
  if (!display.open("1920x1200x24")) return {};
  const auto q = test_support::shell_quote;
  const std::string cmd = "env DISPLAY=" + display.name() +
                          " TEMBRIX_SETTINGS_DIR=" + q((dir / "s").string()) +
                          " TEMBRIX_LIBRARY_DIR=" + q((dir / "l").string()) + " LIBGL_ALWAYS_SOFTWARE=1 " +
                          env + " " + q(exe) + " " + args + " 2>/dev/null";
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  return out;
}

// The "bench:" lines of a run's output, or one line saying there was no report.
inline std::string bench_lines(const std::string& out) {
  std::string lines;
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    if (line.starts_with("bench:")) lines += line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines.empty() ? "bench: no report (did the window open?)\n" : lines;
}

}  // namespace bench_support
