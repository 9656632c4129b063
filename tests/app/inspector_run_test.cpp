// Every built-in device opens its panel in the program's screenshot run (--track, --fx):
// the runs share one virtual display (Xvfb, Mesa llvmpipe) and go four at a time; each must
// end by itself, write its picture and print the panel rectangle. The runs start from an
// empty project with one instrument track, "Keys" (the demo song would be built once per
// device); the panel benchmark keeps the demo song.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/support/panel_runs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string quote(const std::string& s) { return test_support::shell_quote(s); }

// An empty project with a "Keys" instrument track, then the device's own options.
std::string device_options(const dsp::BuiltinInfo& info) {
  return "--empty --cmd " + quote(R"(track_add {"kind": "instrument", "name": "Keys"})") + " " +
         test_support::device_options(info);
}

TEST(InspectorRun, EveryBuiltInDeviceOpensItsPanel) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  test_support::TempDir dir("tembrix-panels");
  const fs::path root = dir.path();
  // One line per device: its type and its options; xargs runs four at a time.
  std::ofstream jobs(root / "jobs.sh");
  jobs << "set -u\nrun() {\n  t=$1; shift\n  mkdir -p " << quote(root.string()) << "/$t\n"
       << "  env TEMBRIX_SETTINGS_DIR=" << quote(root.string())
       << "/$t/s TEMBRIX_LIBRARY_DIR=" << quote(root.string()) << "/$t/l HOME=" << quote(root.string())
       << "/$t TEMBRIX_PANEL_RECT=1 LIBGL_ALWAYS_SOFTWARE=1 " << quote(TEMBRIX_EXE) << " --screenshot "
       << quote(root.string()) << "/$t/shot.png --size 1600x1000 \"$@\" >" << quote(root.string())
       << "/$t/out 2>" << quote(root.string()) << "/$t/err\n  echo $? >" << quote(root.string())
       << "/$t/status\n}\n";
  // A described type this build cannot make is refused by fx_add (its panel comes with it).
  const auto built = [](const dsp::BuiltinInfo& info) { return dsp::create(info.name) != nullptr; };
  for (const dsp::BuiltinInfo& info : dsp::builtins())
    if (built(info))
      jobs << "run " << info.name << " " << device_options(info) << " &\n"
           << "[ $(jobs -r | wc -l) -ge 4 ] && wait -n\n";
  jobs << "wait\n";
  jobs.close();
  const std::string cmd = "xvfb-run -a -s '-screen 0 1920x1200x24' bash " +
                          quote((root / "jobs.sh").string()) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  const std::regex rect(R"(panel_rect (\d+) (\d+) (\d+) (\d+)\n)");
  for (const dsp::BuiltinInfo& info : dsp::builtins()) {
    if (!built(info)) continue;
    const fs::path d = root / std::string(info.name);
    const std::string out = read(d / "out"), err = read(d / "err");
    EXPECT_EQ(read(d / "status"), "0\n") << info.name << ": " << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, rect)) << info.name << ": " << out << err;
    EXPECT_EQ(m.str(0), "panel_rect 758 662 470 314\n") << info.name;
    EXPECT_NE(out.find("wrote "), std::string::npos) << info.name << ": " << out;
    // Nothing went wrong on the way: the start-up's lines about the plugin hosts and no
    // diagnostics at all.
    EXPECT_EQ(err, "tembrix: plugin host ready, 0 plugins known\ntembrix: 0 community plugins installed\n")
        << info.name;
  }
}

}  // namespace
