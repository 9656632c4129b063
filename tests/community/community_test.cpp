// Community plugins through the plugin host the engine sees: folders scanned and listed after
// the wrapped host's plugins, manifests written, plugins opened, played, muted on a fault and
// reloaded, and an endless plugin stopped while the engine goes on rendering.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "community/host.h"
#include "community/plugin.h"
#include "engine/dsp/param_spec.h"
#include "engine/dsp/processor.h"
#include "engine/engine/engine.h"
#include "engine/engine/sync_graph.h"
#include "engine/host_seam/programs.h"
#include "engine/media/load.h"
#include "engine/presets/preset_host.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/command_checks.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/live_play.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tone_asset.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path module_path(const std::string& name) { return fs::path(TEMBRIX_TEST_WASM_DIR) / (name + ".wasm"); }

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class Community : public ::testing::Test {
 protected:
  // A plugin folder `slug` holding the test module `module`, and `manifest` when given.
  void add(const std::string& slug, const std::string& module,
           std::optional<std::string> manifest = std::nullopt) {
    fs::create_directories(dir_ / slug);
    fs::copy_file(module_path(module), dir_ / slug / "plugin.wasm", fs::copy_options::overwrite_existing);
    if (manifest) write_text(dir_ / slug / "plugin.json", *manifest);
  }
  std::shared_ptr<community::Plugin> open(const std::string& slug, std::uint32_t block = 64) {
    auto plugin = host_->open("tmb:" + slug, block, 48000.0);
    EXPECT_TRUE(plugin) << (plugin ? "" : plugin.error());
    return plugin ? std::dynamic_pointer_cast<community::Plugin>(*plugin) : nullptr;
  }

  test_support::TempDir dir_{"tembrix-community"};
  std::shared_ptr<test::ListHost> inner_ =
      std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{test::scanned("VST3|x", "Zeta Verb")});
  std::shared_ptr<community::Host> host_ = std::make_shared<community::Host>(dir_.path(), inner_);
};

TEST_F(Community, FolderWithoutManifestGetsOneAndIsListedAfterTheWrappedHost) {
  add("Bright Delay", "gain");
  add("Keys", "instrument", R"({"name":"Keys","kind":"instrument","author":"Ann","version":"2"})");
  add("Loud", "instrument", R"({"name":"Loud","kind":"Instrument"})");
  EXPECT_EQ(host_->refresh(), 3u);
  EXPECT_EQ(
      read_text(dir_ / "Bright Delay" / "plugin.json"),
      "{\n  \"name\": \"Test Gain\",\n  \"kind\": \"effect\",\n  \"author\": \"\",\n  \"version\": \"\"\n}");
  const auto list = host_->list();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].uid, "VST3|x");
  struct Row {
    const char* uid;
    const char* name;
    const char* vendor;
    const char* category;
    bool instrument;
  };
  const Row rows[] = {{"tmb:Keys", "Keys", "Ann", "Instrument", true},
                      {"tmb:Loud", "Loud", "Community", "Fx", false},
                      {"tmb:Bright Delay", "Test Gain", "Community", "Fx", false}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].uid);
    EXPECT_EQ(list[i + 1].uid, rows[i].uid);
    EXPECT_EQ(list[i + 1].name, rows[i].name);
    EXPECT_EQ(list[i + 1].vendor, rows[i].vendor);
    EXPECT_EQ(list[i + 1].format, "Tembrix");
    EXPECT_EQ(list[i + 1].category, rows[i].category);
    EXPECT_EQ(list[i + 1].is_instrument, rows[i].instrument);
  }
  // A space is not allowed in a folder id, yet the plugin opens by its uid.
  EXPECT_FALSE(community::folder("tmb:Bright Delay"));
  EXPECT_EQ(community::folder("tmb:my-plug_1"), community::plugins_dir() / "my-plug_1");
  EXPECT_TRUE(host_->open("tmb:Bright Delay", 64, 48000.0));
}

TEST_F(Community, UnreadableManifestIsReplacedOnlyWhenTheModuleStarts) {
  const std::string twice = R"({"name":"A","name":"B","kind":"effect"})";
  add("good", "gain", twice);
  add("broken", "abi_2", twice);
  add("empty", "gain");
  fs::remove(dir_ / "empty" / "plugin.wasm");
  EXPECT_EQ(host_->refresh(), 1u);
  EXPECT_NE(read_text(dir_ / "good" / "plugin.json"), twice);
  EXPECT_EQ(read_text(dir_ / "broken" / "plugin.json"), twice);
  EXPECT_FALSE(fs::exists(dir_ / "empty" / "plugin.json"));
}

TEST_F(Community, LoadsRouteByTheirPrefix) {
  add("gain", "gain", R"({"name":"Gain","kind":"effect"})");
  inner_->failing["TMB:gain"] = "not mine";
  host_->refresh();
  auto routed = host_->load_with("TMB:gain", 64, engine::LoadOptions{}, 48000.0);
  ASSERT_FALSE(routed);
  EXPECT_EQ(routed.error(), "not mine");
  auto bare = host_->load_with("tmb:", 64, engine::LoadOptions{}, 48000.0);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), "community plugin 'tmb:' is not installed");
  EXPECT_TRUE(host_->load_with("tmb:gain", 64, engine::LoadOptions{}, 48000.0));

  // A folder added since the last scan opens (the open scans once more).
  add("late", "gain", R"({"name":"Late","kind":"effect"})");
  EXPECT_TRUE(host_->load_with("tmb:late", 64, engine::LoadOptions{}, 48000.0));
  // A module that does not start gives the sandbox's text.
  add("old", "abi_2", R"({"name":"Old","kind":"effect"})");
  auto old = host_->load_with("tmb:old", 64, engine::LoadOptions{}, 48000.0);
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error(), "plugin ABI 2, this host runs ABI 1");

  community::Host alone(dir_.path(), nullptr);
  auto none = alone.load_with("VST3|x", 64, engine::LoadOptions{}, 48000.0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no plugin host");
  EXPECT_EQ(alone.status(), json({{"community", {{"folder", dir_.path().string()}, {"installed", 0}}}}));
  inner_->report = json::array({1});
  EXPECT_EQ(host_->status(), json::array({1}));
}

TEST_F(Community, ParametersStateAndTexts) {
  add("gain", "gain", R"({"name":"Gain","kind":"effect"})");
  auto plugin = open("gain");
  ASSERT_TRUE(plugin);
  plugin->set_param_rt(0, 2.0);
  plugin->set_param_rt(1, -1.0);
  auto params = plugin->params();
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0].value, 1.0);
  EXPECT_EQ(params[0].text, "2.00");
  EXPECT_EQ(params[1].text, "-24.0 dB");
  EXPECT_EQ(params[1].label, "dB");
  EXPECT_EQ(params[1].default_value, 0.5);
  plugin->set_param_rt(0, std::nan(""));
  EXPECT_EQ(plugin->params()[0].text, "1.00");  // the default
  EXPECT_EQ(community::value_text(440, "Hz"), "440 Hz");
  EXPECT_EQ(community::value_text(12, "ms"), "12.0 ms");
  EXPECT_EQ(community::value_text(3, "enum"), "3.00");

  const auto as_text = [&] {
    const auto bytes = plugin->get_state();
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(as_text(), R"({"params":{"gain":1.0,"trim":-24.0}})");
  const auto put = [&](const std::string& text) {
    plugin->set_state(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  put(R"({"params":{"gain":"loud","other":3}})");
  put("not json");
  EXPECT_EQ(as_text(), R"({"params":{"gain":1.0,"trim":-24.0}})");
  put(R"({"params":{"gain":0.5,"trim":1e300}})");
  EXPECT_EQ(as_text(), R"({"params":{"gain":0.5,"trim":0.0}})");

  // The value reaches the plugin at the next block.
  std::vector<float> left(64, 1.0f), right(64, 1.0f);
  plugin->process(left, right, dsp::BlockCtx{});
  EXPECT_FLOAT_EQ(left[0], 0.5f);

  // The parameter table for panels, kept for the run.
  auto specs = community::specs("tmb:gain");
  ASSERT_TRUE(specs);
  ASSERT_EQ(specs->size(), 2u);
  EXPECT_EQ((*specs)[1].unit, "dB");
  EXPECT_EQ((*specs)[0].help, "Linear gain");
  EXPECT_FALSE(community::specs("tmb:never"));
}

// A wrapped host with a preset lab of its own (one that opens nothing).
class NoPluginsLab final : public presets::PresetHost {
 public:
  std::vector<host::PluginInfo> plugins() override { return {}; }
  std::optional<std::string> refused(std::string_view) override { return std::nullopt; }
  util::Result<std::shared_ptr<presets::LabPlugin>> open(std::string_view, std::uint32_t, double) override {
    return util::fail(std::string("nothing here"));
  }
};
class LabListHost final : public test::ListHost, public engine::PresetSource {
 public:
  std::shared_ptr<presets::PresetHost> preset_host() override { return lab; }
  std::shared_ptr<presets::PresetHost> lab = std::make_shared<NoPluginsLab>();
};

TEST_F(Community, NoProgramListAndTheWrappedHostsPresetLab) {
  add("gain", "gain", R"({"name":"Gain","kind":"effect"})");
  std::shared_ptr<engine::ExtPlugin> plugin = open("gain");
  ASSERT_TRUE(plugin);
  auto list = engine::programs_of(plugin);
  ASSERT_NE(list, nullptr);
  auto programs = list->programs();
  ASSERT_TRUE(programs.ok());
  EXPECT_EQ(programs->current, -1);
  EXPECT_TRUE(programs->names.empty());
  for (std::uint32_t index : {0u, 7u})
    EXPECT_EQ(list->set_program(index).error(), "this plugin has no program list");

  // The preset lab is the wrapped host's: none from a host without one or without a host.
  EXPECT_EQ(engine::preset_host_of(host_.get()), nullptr);
  EXPECT_EQ(community::Host(dir_.path(), nullptr).preset_host(), nullptr);
  auto inner = std::make_shared<LabListHost>();
  community::Host wrapping(dir_.path(), inner);
  EXPECT_EQ(engine::preset_host_of(&wrapping), inner->lab);
}

TEST_F(Community, SmallBlocksAndMidiOfThreeBytesOnly) {
  add("probe", "probe", R"({"name":"Probe","kind":"effect"})");
  add("tone", "instrument", R"({"name":"Tone","kind":"instrument"})");
  auto probe = open("probe", 8);
  ASSERT_TRUE(probe);
  std::vector<float> left(40, 0.0f), right(40, 0.0f);
  probe->process(left, right, dsp::BlockCtx{});
  EXPECT_EQ(left[1], 1.0f);  // 16 frames per call (16 / 16)
  EXPECT_EQ(left[16], 2.0f);

  auto tone = open("tone");
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->latency(), 5u);
  const dsp::MidiEvent events[] = {{0, {0x90, 60, 127}, 3}, {0, {0xD0, 10, 0}, 2}};
  dsp::BlockCtx ctx;
  ctx.events = events;
  std::vector<float> l(32, 0.0f), r(32, 0.0f);
  tone->process(l, r, ctx);
  EXPECT_EQ(l[0], 1.0f);  // the note's velocity / 127
  EXPECT_EQ(r[0], 1.0f);  // one MIDI call: the two-byte message did not reach it
}

TEST_F(Community, FaultMutesUntilReloadAndCountsOnce) {
  add("trap", "process_trap", R"({"name":"Trap","kind":"effect"})");
  auto plugin = open("trap");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->status()->state, engine::ExtState::ok);
  std::vector<float> left(64, 1.0f), right(64, 1.0f);
  const auto block = [&] {
    std::fill(left.begin(), left.end(), 1.0f);
    plugin->process(left, right, dsp::BlockCtx{});
  };
  block();
  auto s = *plugin->status();
  EXPECT_EQ(s.state, engine::ExtState::crashed);
  EXPECT_EQ(s.detail, "The plugin hit a fault and was muted. Reload it to start it again.");
  EXPECT_EQ(s.crashes, 1u);
  EXPECT_TRUE(s.isolated);
  EXPECT_FALSE(s.pid);
  EXPECT_EQ(left[0], 0.0f);
  block();
  plugin->reset();
  EXPECT_EQ(plugin->status()->crashes, 1u);
  ASSERT_TRUE(plugin->reload());
  EXPECT_EQ(plugin->status()->detail, "");
  EXPECT_EQ(plugin->status()->crashes, 1u);
  block();
  EXPECT_EQ(plugin->status()->crashes, 2u);
}

// The whole program's engine with the community host installed over its plugin host, and
// one second of a 0.5 sine (440 Hz) on one track per plugin module given to build.
class CommunitySong : public ::testing::Test {
 protected:
  void build(const std::vector<std::string>& modules) {
    for (const std::string& name : modules) {
      fs::create_directories(dir_ / name);
      fs::copy_file(module_path(name), dir_ / name / "plugin.wasm", fs::copy_options::overwrite_existing);
    }
    engine_->set_plugin_host(std::make_shared<test::ListHost>());
    installed_ = community::install_from(*engine_, dir_.path());
    const std::optional<model::Asset> asset = test_support::write_tone_asset(dir_ / "tone.wav");
    ASSERT_TRUE(asset);
    model::Project p = model::Project::new_("Song", 48000);
    p.assets.emplace(asset->id, *asset);
    for (std::size_t t = 0; t < modules.size(); ++t) {
      model::Track track = model::Track::new_(model::TrackKind::audio, modules[t], static_cast<int>(t));
      track.id = "trk_" + modules[t];
      model::Clip clip;
      clip.id = "clip_" + modules[t];
      clip.kind = model::ClipKind::audio;
      clip.asset = "ast_tone";
      clip.length = 1.0;
      track.clips.push_back(clip);
      model::Plugin fx;
      fx.id = "fx_" + modules[t];
      fx.kind = model::PluginKind::external;
      fx.type = "tmb:" + modules[t];
      fx.name = modules[t];
      track.chain.push_back(fx);
      p.tracks.push_back(std::move(track));
    }
    auto state = engine_->lock_state();
    state->project = std::move(p);
    engine::sync_graph(*state, engine_->shared());
    state->warnings.clear();
  }
  std::shared_ptr<engine::ExtPlugin> live(const std::string& module) {
    return engine_->lock_state()->ext.at("fx_" + module);
  }
  // Exports the mix; its answer and its left channel's peak.
  std::pair<json, float> export_peak(const std::string& file) {
    auto r = engine_->command("export_mix", {{"path", (dir_ / file).string()}, {"tail", "none"}});
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    if (!r.ok()) return {json(), 0.0f};
    auto loaded = media::load(dir_ / file, 48000);
    EXPECT_TRUE(loaded.ok());
    float peak = 0;
    if (loaded.ok())
      for (float v : loaded->audio->channels.at(0)) peak = std::max(peak, std::abs(v));
    return {*r, peak};
  }

  test_support::TempDir dir_{"tembrix-community-song"};
  std::shared_ptr<engine::Engine> engine_ = setup::new_engine(48000);
  std::size_t installed_ = 0;  // plugins the community host found
};

// The export runs instances of its own with the session's settings: the gain at 0.5 halves the
// file's level; a plugin that traps or never returns is muted there, says so, and the export
// goes on.
TEST_F(CommunitySong, ExportSoundsLikeTheSession) {
  build({"gain", "process_trap", "process_loop"});
  const auto set_gain = [&](const std::string& text) {
    live("gain")->set_state(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  set_gain(R"({"params":{"gain":1.0}})");
  const auto [unity, unity_peak] = export_peak("unity.wav");
  set_gain(R"({"params":{"gain":0.5}})");
  const auto t0 = std::chrono::steady_clock::now();
  const auto [half, half_peak] = export_peak("half.wav");
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 10.0);
  ASSERT_GT(unity_peak, 0.1f);
  EXPECT_NEAR(half_peak / unity_peak, 0.5f, 0.005f);
  const std::string muted = "The plugin hit a fault and was muted. Reload it to start it again.";
  EXPECT_EQ(half["warnings"], json::array({"'process_trap' failed during the export (" + muted + ")",
                                           "'process_loop' failed during the export (" + muted + ")"}))
      << half.dump();
  // The session's instances are left as they were.
  for (const char* module : {"gain", "process_trap", "process_loop"})
    EXPECT_EQ(live(module)->status()->state, engine::ExtState::ok) << module;
}

// A thread started now that later runs what it is handed, as the program's command and
// control threads do: they exist before the sandbox starts.
class EarlyThread {
 public:
  EarlyThread() : thread_([this] { body_.get_future().get()(); }) {}
  ~EarlyThread() {
    if (thread_.joinable()) run([] {});
  }
  void run(std::function<void()> body) {
    body_.set_value(std::move(body));
    thread_.join();
  }

 private:
  std::promise<std::function<void()>> body_;
  std::thread thread_;
};

// Plugins that trap, never return or grow their memory, played with an audio output open (the
// null driver's thread renders) and exported from a thread older than the sandbox: each broken
// one is muted with its warning and the program goes on.
TEST_F(CommunitySong, BrokenPluginsPlayAndExportWithAnOutputOpen) {
  EarlyThread caller;  // before the sandbox starts
  build({"gain", "process_trap", "process_loop", "grow"});
  caller.run([&] {
    const auto run = [&](const char* name, json args) { (void)test_support::ok(*engine_, name, args); };
    run("audio_configure", {{"driver", "null"}});
    // The export runs instances of its own (on this thread) of what still runs in the session,
    // and leaves out, dry, what the output's thread has muted already: either way each broken
    // plugin is named.
    const auto [answer, peak] = export_peak("broken.wav");
    EXPECT_GT(peak, 0.2f);  // the plain tracks play on
    const json warnings = answer.value("warnings", json::array());
    for (const char* module : {"process_trap", "process_loop"}) {
      const std::string named = std::string("'") + module + "' ";
      EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const json& w) {
        return w.get<std::string>().starts_with(named);
      })) << answer.dump();
    }

    // The session's instances fault on the output's thread.
    run("transport_play", {{"from", 0.0}});
    const auto crashed = [&](const char* module) {
      return live(module)->status()->state == engine::ExtState::crashed;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while ((!crashed("process_trap") || !crashed("process_loop")) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run("transport_stop", json::object());
    EXPECT_TRUE(crashed("process_trap"));
    EXPECT_TRUE(crashed("process_loop"));
    EXPECT_EQ(live("gain")->status()->state, engine::ExtState::ok);
    EXPECT_EQ(live("grow")->status()->state, engine::ExtState::ok);
  });
}

TEST_F(CommunitySong, EndlessPluginIsStoppedAndTheMixGoesOn) {
  build({"process_loop", "gain"});
  EXPECT_EQ(installed_, 2u);
  EXPECT_EQ(community::refresh(), 2u);
  std::shared_ptr<engine::Engine>& engine = engine_;
  {
    auto state = engine->lock_state();
    ASSERT_TRUE(state->ext.contains("fx_process_loop"));
    ASSERT_TRUE(state->ext.contains("fx_gain"));
  }
  const auto t0 = std::chrono::steady_clock::now();
  const std::vector<float> left = test::play_live(*engine, 0.0, 0.5).left;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(seconds, 3.0);
  float peak = 0;
  for (float v : left) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.2f);  // the plain track plays on
  const auto status = engine->lock_state()->ext.at("fx_process_loop")->status();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, engine::ExtState::crashed);
  EXPECT_EQ(engine->lock_state()->ext.at("fx_gain")->status()->state, engine::ExtState::ok);

  // Listed through the engine's host and added by its uid.
  auto added = engine->command("fx_add", {{"target", "trk_gain"}, {"type", "tmb:gain"}});
  EXPECT_TRUE(added.ok()) << (added.ok() ? "" : added.error());
}

}  // namespace
