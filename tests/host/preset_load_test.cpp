// Plugin presets with real plugins: a .vstpreset written from the gain test plugin's own state
// format found on disk, loaded into the plugin running isolated on a track as one undo step
// and read back through the host; the lab's check of presets on the same plugin; and the
// Debian zam-plugins VST3s, when installed, opened in the lab with their programs and states.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/commands/preset_cmds.h"
#include "engine/engine/engine.h"
#include "engine/presets/formats_vst.h"
#include "engine/presets/lab.h"
#include "engine/presets/preset_host.h"
#include "engine/setup/engine_setup.h"
#include "host/scan/cache.h"
#include "plugins/presets/lab.h"
#include "tests/host/fixture.h"
#include "tests/support/command_checks.h"
#include "tests/support/commands_engine.h"

namespace hosttest {
namespace {

using Json = nlohmann::json;

// A .vstpreset whose component state is the gain plugin's own: one little-endian double.
std::vector<std::uint8_t> gain_preset(double gain) {
  std::vector<std::uint8_t> b = {'V', 'S', 'T', '3', 1, 0, 0, 0};
  b.resize(40, '0');  // a class id of no installed plugin: the folder names the plugin
  const std::uint64_t list = 48 + 8;
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(list >> (8 * i)));
  std::uint8_t bytes[8];
  std::memcpy(bytes, &gain, 8);
  b.insert(b.end(), bytes, bytes + 8);
  for (char c : std::string("List")) b.push_back(static_cast<std::uint8_t>(c));
  b.insert(b.end(), {1, 0, 0, 0, 'C', 'o', 'm', 'p', 48, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

class PresetHostTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ::setenv("TEMBRIX_PRESET_ROOTS", "none", 1);
    ::setenv("TEMBRIX_PRESET_SETTLE_MS", "1500", 1);
    engine_ = test_support::commands_engine(48000, presets::cmds::command_list());
    ASSERT_TRUE(plugins::install_at(*engine_, dir_ / "plugins.json").ok());
  }

  void cache(const std::vector<host::PluginInfo>& plugins) {
    host::scan::Cache c;
    c.plugins = plugins;
    ASSERT_TRUE(c.save(dir_ / "plugins.json").ok());
  }

  std::shared_ptr<plugins::presets::Lab> lab() {
    return dynamic_cast<plugins::Host*>(plugin_host().get())->presets();
  }

  Json run(const std::string& name, const Json& args) { return test_support::ok(*engine_, name, args); }
};

TEST_F(PresetHostTest, APresetFileReachesTheIsolatedPluginAsOneUndoStep) {
  host::PluginInfo gain;
  gain.uid = uid_of("gain");
  gain.name = "Test Gain";
  gain.format = "VST3";
  gain.version = "1";
  cache({gain});
  const fs::path roots = dir_ / "preset-files";
  for (const auto& [name, value] : {std::pair{"Quiet", 0.2}, std::pair{"Loud", 0.9}}) {
    fs::create_directories(roots / "Test Gain");
    std::ofstream out(roots / "Test Gain" / (std::string(name) + ".vstpreset"), std::ios::binary);
    const auto bytes = gain_preset(value);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  run("preset_folders", {{"folders", {roots.string()}}});
  {
    auto state = engine_->lock_state();
    model::Track t = enginetest::track("trk_a");
    t.name = "Vox";
    t.chain = {hosted("fx_gain", gain.uid, true)};
    state->project.tracks.push_back(t);
    engine::sync_graph(*state, engine_->shared());
  }
  const Json listed = run("preset_list", {{"track", "Vox"}});
  ASSERT_EQ(listed.value("count", 0), 2) << listed;
  const std::string quiet = listed["presets"][1]["id"];
  ASSERT_EQ(listed["presets"][1]["name"], "Quiet");

  const std::size_t depth = engine_->undo_depth();
  const Json loaded = run("preset_load", {{"id", quiet}, {"track", "Vox"}});
  EXPECT_EQ(loaded.value("added_plugin", true), false) << loaded;
  EXPECT_EQ(engine_->undo_depth(), depth + 1);
  auto plugin = ext("fx_gain");
  ASSERT_NE(plugin, nullptr);
  EXPECT_NEAR(plugin->params().at(0).value, 0.2, 1e-6);
  const model::Project project = engine_->project();
  EXPECT_TRUE(project.tracks[0].chain[0].state.has_value());

  // The lab's check hears the same kind of preset reach a private instance of the plugin.
  auto opened = lab()->open(gain.uid, 512, 48000);
  ASSERT_TRUE(opened) << opened.error();
  const std::vector<std::uint8_t> file = gain_preset(0.9);
  const std::vector<std::uint8_t> component(file.begin() + 48, file.begin() + 56);
  std::vector<presets::lab::Trial> trials;
  trials.push_back({"Loud", presets::formats::juce_vst3_state(component, std::nullopt)});
  auto verdict = presets::lab::check_preset(**opened, trials, false, 48000);
  ASSERT_TRUE(verdict) << verdict.error();
  EXPECT_TRUE(verdict->ok) << verdict->detail;
}

TEST_F(PresetHostTest, ZamPluginsOpenInTheLabWithTheirProgramsAndStates) {
  const fs::path zam = "/usr/lib/vst3/ZamComp.vst3";
  if (!fs::exists(zam)) GTEST_SKIP() << "the Debian zam-plugins VST3s are not installed";
  const std::string uid = uid_in(zam);
  ASSERT_FALSE(uid.empty());
  auto opened = lab()->open(uid, 512, 48000);
  ASSERT_TRUE(opened) << opened.error();
  presets::LabPlugin& plugin = **opened;
  EXPECT_FALSE(plugin.is_instrument());
  auto programs = plugin.programs();
  ASSERT_TRUE(programs) << programs.error();
  auto state = plugin.get_state();
  ASSERT_TRUE(state) << state.error();
  EXPECT_FALSE(state->empty());
  auto heard = presets::lab::hear(plugin, 48000);
  ASSERT_TRUE(heard) << heard.error();
  EXPECT_GT(heard->loudness_db, -60.0F);
  // Its own state put back is no change of sound: the check finds nothing to hear.
  auto verdict = presets::lab::check_preset(plugin, {{"Own", *state}}, false, 48000);
  ASSERT_TRUE(verdict) << verdict.error();
  EXPECT_FALSE(verdict->ok) << verdict->detail;
}

}  // namespace
}  // namespace hosttest
