// The demo hooks of the environment: the plugin added to the demo song, the community panel's
// parameter setter and its rectangle line, each switched on by its variable.
#include "headless/demo/hooks.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "tests/headless/demo/demo_test_env.h"

namespace demo = app::demo;

namespace {

// Each test starts with the three plugin variables unset and two audio tracks, Kick at index 0 and
// Snare at index 1; the expected messages and indexes rely on that order.
class DemoHooks : public demo_test::DemoTest {
 protected:
  void SetUp() override {
    // Cleared before the engine's threads start: they read the environment too.
    for (const char* v : {"TEMBRIX_DEMO_EXT", "TEMBRIX_DEMO_EXT_TRACK", "TEMBRIX_DEMO_EXT_CRASH"})
      ::unsetenv(v);
    DemoTest::SetUp();
    ASSERT_TRUE(engine_->command("track_add", {{"kind", "audio"}, {"name", "Kick"}}));
    ASSERT_TRUE(engine_->command("track_add", {{"kind", "audio"}, {"name", "Snare"}}));
  }
  void TearDown() override {
    // The base stops the engine first, so its threads are gone before the variables change. The
    // base restores only what set_env saved, so variables set directly must be cleared here.
    DemoTest::TearDown();
    for (const char* v : {"TEMBRIX_DEMO_EXT", "TEMBRIX_DEMO_EXT_TRACK", "TEMBRIX_DEMO_EXT_CRASH"})
      ::unsetenv(v);
  }
  // Runs the hook; its standard output and error.
  std::pair<std::string, std::string> ext() {
    // Both captures are closed again before returning, because googletest allows one open capture
    // per stream and a test calls this repeatedly.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    demo::demo_ext_plugin(*engine_);
    std::string err = testing::internal::GetCapturedStderr();
    return {testing::internal::GetCapturedStdout(), err};
  }
  std::size_t devices_on(std::size_t track) { return engine_->project().tracks.at(track).chain.size(); }
};

TEST_F(DemoHooks, ExtPluginGoesOnTheFirstTrackOrTheOneNamed) {
  EXPECT_EQ(ext(), (std::pair<std::string, std::string>{"", ""}));
  EXPECT_EQ(devices_on(0), 0u);

  ::setenv("TEMBRIX_DEMO_EXT", "eq", 1);
  auto [out, err] = ext();
  // Fatal on failure, since the next line reads chain[0].
  ASSERT_EQ(devices_on(0), 1u) << err;
  const std::string name = engine_->project().tracks[0].chain[0].name;
  EXPECT_EQ(out, "demo: added \"" + name + "\" to Kick: --fx 'eq'\n");
  EXPECT_EQ(err, "");

  ::setenv("TEMBRIX_DEMO_EXT_TRACK", "Snare", 1);
  ::setenv("TEMBRIX_DEMO_EXT_CRASH", "", 1);  // no isolated instance: only the pause
  // This hook acts on every call: the second one adds eq again, now to the named track.
  std::tie(out, err) = ext();
  EXPECT_EQ(devices_on(1), 1u);
  EXPECT_TRUE(out.ends_with(" to Snare: --fx 'eq'\n")) << out;

  ::setenv("TEMBRIX_DEMO_EXT", "no-such-plugin", 1);
  std::tie(out, err) = ext();
  EXPECT_EQ(out, "");
  EXPECT_TRUE(err.starts_with("tembrix: demo plugin: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(DemoPanelHooks, FxSetPiecesAndThePanelRectangle) {
  // Only complete pairs with a numeric value survive: b has no equals sign and x is no number.
  // Spaces around names and values are trimmed.
  const auto pieces = demo::fx_set_pieces("a=1, b,c=x, d = 2 ");
  EXPECT_EQ(pieces, (std::vector<std::pair<std::string, double>>{{"a", 1.0}, {"d", 2.0}}));
  EXPECT_TRUE(demo::fx_set_pieces("").empty());
  EXPECT_EQ(demo::fx_set_pieces("cutoff=1200,mix = 0.35").size(), 2u);
  // The arguments are two corners and a scale. Each edge moves 8 units inward before scaling: (100
  // + 8) * 2 = 216 and (500 - 8) * 2 = 984.
  EXPECT_EQ(demo::panel_rect_line(100, 50, 500, 350, 2), "tmb-panel-rect 216 116 984 684");
  // Whole pixels are printed: (100.9 - 8) * 1.5 = 139.35 gives 139.
  EXPECT_EQ(demo::panel_rect_line(0, 0, 100.9f, 60, 1.5f), "tmb-panel-rect 12 12 139 78");

  // Each hook runs once per process, and only with its variable.
  std::vector<std::pair<std::string, double>> sent;
  const auto send = [&sent](const std::string& n, double v) { sent.emplace_back(n, v); };
  ::unsetenv("TEMBRIX_DEMO_FX_SET");
  // A call without the variable does not use up the single run, so the next one still sends.
  demo::demo_fx_set(send);
  EXPECT_TRUE(sent.empty());
  ::setenv("TEMBRIX_DEMO_FX_SET", "cutoff=1200,mix = 0.35", 1);
  demo::demo_fx_set(send);
  // A repeat would leave four entries in sent. An earlier test in this process that triggered the
  // hook would leave none.
  demo::demo_fx_set(send);
  EXPECT_EQ(sent, (std::vector<std::pair<std::string, double>>{{"cutoff", 1200.0}, {"mix", 0.35}}));
  ::unsetenv("TEMBRIX_DEMO_FX_SET");

  ::setenv("TEMBRIX_DEMO_PANEL_RECT", "", 1);
  testing::internal::CaptureStderr();
  demo::print_panel_rect(100, 50, 500, 350, 2);
  // Prints nothing, as the call before it was the one run; the variable counts as set even when
  // empty.
  demo::print_panel_rect(0, 0, 10, 10, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tmb-panel-rect 216 116 984 684\n");
  ::unsetenv("TEMBRIX_DEMO_PANEL_RECT");
}

}  // namespace
