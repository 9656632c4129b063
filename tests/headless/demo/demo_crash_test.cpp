// The demo hook that adds a hosted plugin and crashes its isolated helper process, with the
// test plugin built in the tree.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "headless/demo/hooks.h"
#include "plugins/host.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(DemoExtCrash, TheAddedPluginsHelperCrashesAndThePluginIsSwitchedOff) {
  test_support::TempDir dir("tembrix-demo-crash");
  // Only the gain plugin is scanned: a folder of its own.
  fs::create_directories(dir / "vst3");
  fs::copy(fs::path(TEMBRIX_TEST_VST3_DIR) / "tembrix-test-gain.vst3",
           dir / "vst3" / "tembrix-test-gain.vst3", fs::copy_options::recursive);
  ::setenv("TEMBRIX_SETTINGS_DIR", dir.path().c_str(), 1);
  ::setenv("TEMBRIX_PLUGIN_HELPER", TEMBRIX_HELPER_EXE, 1);
  ::setenv("TEMBRIX_SCAN_HELPER", TEMBRIX_HELPER_EXE, 1);
  ::setenv("TEMBRIX_VST3_PATH", (dir / "vst3").c_str(), 1);
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  ASSERT_TRUE(plugins::install_at(*engine, dir / "plugins.json"));
  auto scanned = engine->command("plugins_scan", nlohmann::json::object());
  ASSERT_TRUE(scanned) << scanned.error();
  ASSERT_EQ((*scanned)["found"], 1) << scanned->dump();
  const std::string uid = engine->lock_state()->plugin_host->list().at(0).uid;
  ASSERT_TRUE(engine->command("track_add", {{"kind", "audio"}, {"name", "Kick"}}));

  ::setenv("TEMBRIX_DEMO_EXT", uid.c_str(), 1);
  ::setenv("TEMBRIX_DEMO_EXT_CRASH", "1", 1);
  testing::internal::CaptureStdout();
  app::demo::demo_ext_plugin(*engine);
  const std::string out = testing::internal::GetCapturedStdout();
  ::unsetenv("TEMBRIX_DEMO_EXT");
  ::unsetenv("TEMBRIX_DEMO_EXT_CRASH");
  EXPECT_TRUE(out.starts_with("demo: added \"")) << out;
  EXPECT_TRUE(out.ends_with(" to Kick: --fx '" + uid + "'\n")) << out;

  const model::Project p = engine->project();
  ASSERT_EQ(p.tracks.at(0).chain.size(), 1u);
  const std::string device = p.tracks[0].chain[0].id;
  // The helper's end is noticed on the link's own thread; a loaded machine can take seconds. The
  // message loop returns at once when no plugin runs in this process, so the wait is by the clock.
  std::optional<engine::ExtStatus> status;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    {
      auto state = engine->lock_state();
      status = engine::ext_status(*state, device);
    }
    if (status && status->state == engine::ExtState::crashed) break;
    plugins::pump_main(20);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->state, engine::ExtState::crashed) << status->detail;
  engine.reset();
}

}  // namespace
