// Every built-in device opens its panel in the program's screenshot run (--track, --fx):
// four runs share one virtual display (Xvfb, Mesa llvmpipe), each picturing a quarter of the
// devices (the first from its command line, the others as later pictures of the same run,
// TEMBRIX_SHOT_STEPS); each must end by itself, write every picture with the panel rectangle
// printed before it, and say nothing on standard error. Every picture starts from an empty
// project with one instrument track, "Keys" (the demo song would be built once per run); the
// panel benchmark keeps the demo song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/support/host_lines.h"
#include "tests/support/panel_runs.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

constexpr std::size_t k_runs = 4;

TEST(InspectorRun, EveryBuiltInDeviceOpensItsPanel) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  ts::TempDir dir("tembrix-panels");
  // A described type this build cannot make is refused by fx_add (its panel comes with it).
  std::vector<const dsp::BuiltinInfo*> built;
  for (const dsp::BuiltinInfo& info : dsp::builtins())
    if (dsp::create(info.name) != nullptr) built.push_back(&info);
  ASSERT_GE(built.size(), k_runs);
  // Device i goes to run i % k_runs; the run's first on its command line, the others as steps.
  std::vector<ts::DeviceOptions> shots;
  std::vector<std::vector<std::string>> names(k_runs);
  for (std::size_t i = 0; i < built.size(); ++i) {
    shots.push_back(ts::device_parts(*built[i]));
    names[i % k_runs].emplace_back(built[i]->name);
  }
  // An empty project with a "Keys" instrument track, then the device's own options.
  const std::string lead =
      "--empty --cmd " + ts::shell_quote(R"(track_add {"kind": "instrument", "name": "Keys"})");
  const std::vector<ts::ShotRun> runs =
      ts::device_step_runs(dir.path(), shots, k_runs, lead, "TEMBRIX_PANEL_RECT=1");
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs));
  for (std::size_t r = 0; r < k_runs; ++r) {
    SCOPED_TRACE("run " + std::to_string(r) + ", first device " + names[r].front());
    const auto d = dir / std::to_string(r);
    const std::string out = ts::read_file(d / "out"), err = ts::read_file(d / "err");
    EXPECT_EQ(ts::read_file(d / "status"), "0\n") << err;
    // Nothing went wrong on the way: the start-up's lines about the plugin hosts and no
    // diagnostics at all.
    EXPECT_EQ(err, test_support::k_host_lines);
    const auto pictures = ts::shot_pictures(out);
    ASSERT_EQ(pictures.size(), names[r].size()) << out;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      const std::string& name = names[r][k];
      EXPECT_EQ(pictures[k].file, ts::device_step_picture(dir.path(), r + k * k_runs, k_runs).string())
          << name;
      const auto& rect = pictures[k].rect;
      ASSERT_TRUE(rect) << name << ": " << out;
      EXPECT_EQ(rect->x0, 758) << name;
      EXPECT_EQ(rect->y0, 662) << name;
      EXPECT_EQ(rect->x1 - rect->x0, 470) << name;
      EXPECT_EQ(rect->y1 - rect->y0, 314) << name;
    }
  }
}

}  // namespace
