// Frame times of the window with the export dialog open while a real-time mix export runs (the
// program's own --bench line), on the demo project at 1600x1000 in a virtual display with
// Mesa's software renderer. Goal: p99 < 8 ms.
//
// Usage: build/bench/app/export_dialog_bench [frames (default 300)]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  const std::string frames = argc > 1 ? argv[1] : "300";
  char pattern[] = "/tmp/tembrix-export-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;
  // The run's own settings and temporary folder: the export writes below the latter.
  const std::string cmd = "env TEMBRIX_SETTINGS_DIR='" + (root / "settings").string() + "' TMPDIR='" +
                          root.string() + "' xvfb-run -a -s '-screen 0 1920x1200x24' '" + TEMBRIX_EXE +
                          "' --demo --bench " + frames +
                          " --size 1600x1000 --export mix --export-run progress 2>/dev/null | grep '^bench:'";
  std::string out;
  if (FILE* pipe = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, pipe)) out += buf;
    pclose(pipe);
  }
  std::printf("export dialog open, real-time mix export running, demo project, 1600x1000:\n%s",
              out.empty() ? "bench: no report (did the window open?)\n" : out.c_str());
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
