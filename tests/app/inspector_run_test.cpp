// Every built-in device opens its panel in the program's screenshot run (--track, --fx):
// the runs share one virtual display (Xvfb, Mesa llvmpipe) and go four at a time; each must
// end by itself, write its picture and print the panel rectangle. The runs start from an
// empty project with one instrument track, "Keys" (the demo song would be built once per
// device); the panel benchmark keeps the demo song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/support/panel_runs.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ts = test_support;

// An empty project with a "Keys" instrument track, then the device's own options.
std::string device_options(const dsp::BuiltinInfo& info) {
  return "--empty --cmd " + ts::shell_quote(R"(track_add {"kind": "instrument", "name": "Keys"})") + " " +
         ts::device_options(info);
}

TEST(InspectorRun, EveryBuiltInDeviceOpensItsPanel) {
  if (!ts::has_virtual_display()) GTEST_SKIP() << "Xvfb is not installed";
  ts::TempDir dir("tembrix-panels");
  // A described type this build cannot make is refused by fx_add (its panel comes with it).
  std::vector<const dsp::BuiltinInfo*> built;
  for (const dsp::BuiltinInfo& info : dsp::builtins())
    if (dsp::create(info.name) != nullptr) built.push_back(&info);
  std::vector<ts::ShotRun> runs;
  for (const dsp::BuiltinInfo* info : built) runs.push_back({device_options(*info), "TEMBRIX_PANEL_RECT=1"});
  ASSERT_TRUE(ts::run_shots(TEMBRIX_EXE, dir.path(), runs));
  for (std::size_t i = 0; i < built.size(); ++i) {
    const std::string name(built[i]->name);
    const auto d = dir / std::to_string(i);
    const std::string out = ts::read_file(d / "out"), err = ts::read_file(d / "err");
    EXPECT_EQ(ts::read_file(d / "status"), "0\n") << name << ": " << err;
    const auto rect = ts::panel_rect(out);
    ASSERT_TRUE(rect) << name << ": " << out << err;
    EXPECT_EQ(rect->x0, 758) << name;
    EXPECT_EQ(rect->y0, 662) << name;
    EXPECT_EQ(rect->x1 - rect->x0, 470) << name;
    EXPECT_EQ(rect->y1 - rect->y0, 314) << name;
    EXPECT_NE(out.find("wrote "), std::string::npos) << name << ": " << out;
    // Nothing went wrong on the way: the start-up's lines about the plugin hosts and no
    // diagnostics at all.
    EXPECT_EQ(err, "tembrix: plugin host ready, 0 plugins known\ntembrix: 0 community plugins installed\n")
        << name;
  }
}

}  // namespace
