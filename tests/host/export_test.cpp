// Exports of songs with hosted VST3 plugins: each running plugin gets an instance of its own
// with the session's settings, so the file sounds like the session, in process or isolated.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/dsp/processor.h"
#include "engine/media/load.h"
#include "engine/setup/engine_setup.h"
#include "plugins/isolated.h"
#include "tests/host/fixture.h"
#include "tests/support/live_play.h"

namespace hosttest {
namespace {

using nlohmann::json;

// The plugin host tests' settings, with an engine that also runs the export commands.
class HostExport : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    restart();
  }
  void restart() {
    engine_ = setup::new_engine(48000);
    auto installed = plugins::install_at(*engine_, dir_ / "plugins.json");
    ASSERT_TRUE(installed.ok()) << installed.error();
  }

  // The mix of the whole song with `tail` seconds after it: the answer and the left channel.
  std::pair<json, std::vector<float>> export_mix(const std::string& file, double tail = 0.0) {
    const fs::path path = dir_ / file;
    auto r = engine_->command("export_mix", {{"path", path.string()}, {"tail", tail}, {"bit_depth", 32}});
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    if (!r.ok()) return {};
    auto loaded = assets::load(path, 48000);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    if (!loaded.ok()) return {*r, {}};
    return {*r, loaded->audio->channels.at(0)};
  }
};

graph::AudioPtr sine(std::size_t frames, float level) {
  auto a = std::make_shared<graph::AudioSource>();
  a->channels.assign(1, std::vector<float>(frames));
  for (std::size_t i = 0; i < frames; ++i)
    a->channels[0][i] =
        level * static_cast<float>(std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 48000.0));
  return a;
}

// The gain plugin at half of unity halves the file, whether it runs in process or isolated,
// and both give the same samples.
TEST_F(HostExport, GainPluginIsExportedAsItPlays) {
  const std::string uid = uid_of("gain");
  std::vector<std::vector<float>> files;
  for (bool isolate : {false, true}) {
    SCOPED_TRACE(isolate ? "isolated" : "in process");
    restart();
    build({{hosted("fx_gain", uid, isolate)}}, sine(48000, 0.5f));
    auto plugin = ext("fx_gain");
    ASSERT_NE(plugin, nullptr);
    plugin->set_param_rt(0, 0.25);  // half of unity; the session takes it with its next block
    test::play_live(*engine_, 0.0, 0.1);
    auto [out, left] = export_mix(isolate ? "isolated.wav" : "in-process.wav");
    EXPECT_FALSE(out.contains("warnings")) << out.dump();
    ASSERT_EQ(left.size(), 48000u);
    float peak = 0;
    for (float v : left) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.25f, 1e-4);
    EXPECT_NEAR(plugin->params()[0].value, 0.25, 1e-6);  // the session's plugin kept its setting
    files.push_back(std::move(left));
  }
  EXPECT_EQ(files[0], files[1]);
}

// A plugin that crashed in the session is exported the way it plays there, dry, with words
// that say so.
TEST_F(HostExport, ACrashedPluginIsNamedAndLeftDry) {
  build({{hosted("fx_crash", uid_of("crash-process"), true)}}, enginetest::constant(48000, 0.5f, 0.5f));
  auto plugin = ext("fx_crash");
  ASSERT_NE(plugin, nullptr);
  // Its ninth block in the session takes its helper down.
  test::play_live(*engine_, 0.0, 0.2);
  for (int i = 0; i < 200 && plugin->status()->state == engine::ExtState::ok; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(plugin->status()->state, engine::ExtState::crashed);
  auto [out, left] = export_mix("m.wav");
  EXPECT_EQ(out["warnings"],
            json::array({"'fx_crash' is crashed: in the session, so it was exported the way it plays now: "
                         "bypassed (dry)"}));
  ASSERT_EQ(left.size(), 48000u);
  EXPECT_NEAR(left[3000], 0.5f, 1e-4);
}

// A real plugin's effect reaches the file: the export through ZamAutoSat is what the plugin
// makes of the dry export, sample for sample.
TEST_F(HostExport, ZamPluginsEffectReachesTheFile) {
  const fs::path zam = "/usr/lib/vst3/ZamAutoSat.vst3";
  if (!fs::exists(zam)) GTEST_SKIP() << "zam-plugins is not installed (apt-get install zam-plugins)";
  const std::string uid = uid_in(zam);
  ASSERT_FALSE(uid.empty());

  build({{}}, sine(48000, 0.3f));
  const auto [dry_out, dry] = export_mix("dry.wav");
  restart();
  build({{hosted("fx_sat", uid, true)}}, sine(48000, 0.3f));
  ASSERT_NE(ext("fx_sat"), nullptr);
  const auto [wet_out, wet] = export_mix("wet.wav");
  EXPECT_FALSE(wet_out.contains("warnings")) << wet_out.dump();
  ASSERT_EQ(wet.size(), dry.size());

  auto own = plugin_host()->load_with(uid, 1024, engine::LoadOptions{"", false}, 48000);
  ASSERT_TRUE(own.ok()) << own.error();
  (*own)->set_offline(true);
  std::vector<float> expected = dry;
  for (std::size_t at = 0; at < expected.size(); at += 512) {
    const std::size_t n = std::min<std::size_t>(512, expected.size() - at);
    std::vector<float> right(expected.begin() + at, expected.begin() + at + n);
    (*own)->process(std::span(expected.data() + at, n), right, dsp::BlockCtx{});
  }
  double wet_energy = 0, dry_energy = 0, off = 0;
  for (std::size_t i = 0; i < wet.size(); ++i) {
    wet_energy += wet[i] * wet[i];
    dry_energy += dry[i] * dry[i];
    off = std::max(off, static_cast<double>(std::abs(wet[i] - expected[i])));
  }
  EXPECT_GT(std::abs(10 * std::log10(wet_energy / dry_energy)), 1.0) << "the plugin changed nothing";
  EXPECT_LT(off, 1e-3);
}

// A hosted plugin whose helper is killed while the export runs: the rest of its track comes
// out dry, as loud as the dry track and never louder; the export says which plugin failed.
TEST_F(HostExport, APluginKilledDuringTheExportLeavesTheRestDry) {
  const fs::path zam = "/usr/lib/vst3/ZamDelay.vst3";
  if (!fs::exists(zam)) GTEST_SKIP() << "zam-plugins is not installed (apt-get install zam-plugins)";
  const std::string uid = uid_in(zam);
  ASSERT_FALSE(uid.empty());
  constexpr double k_seconds = 3.0;
  const auto song = [&](bool with_plugin) {
    restart();
    std::vector<model::Plugin> chain;
    if (with_plugin) chain.push_back(hosted("fx_delay", uid, true));
    build({chain}, sine(static_cast<std::size_t>(48000 * k_seconds), 0.3f));
    auto state = engine_->lock_state();
    state->project.tracks[0].clips[0].length = k_seconds;
    engine::sync_graph(*state, engine_->shared());
  };
  const auto rms = [](const std::vector<float>& v, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)));
  };

  song(false);
  const auto [dry_out, dry] = export_mix("dry.wav");
  song(true);
  const auto [whole_out, whole] = export_mix("whole.wav");
  EXPECT_FALSE(whole_out.contains("warnings")) << whole_out.dump();

  // The export plays in real time; its own helper is killed about a second in.
  const std::optional<std::uint32_t> session_pid = ext("fx_delay")->status()->pid;
  std::thread killer([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
      for (const auto& p : plugins::isolated::instances()) {
        const auto status = p->status();
        if (!status || !status->pid || status->pid == session_pid) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        ::kill(static_cast<pid_t>(*status->pid), SIGKILL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  auto r = engine_->command(
      "export_mix",
      {{"path", (dir_ / "killed.wav").string()}, {"tail", 0.0}, {"bit_depth", 32}, {"realtime", true}});
  killer.join();
  ASSERT_TRUE(r.ok()) << r.error();
  auto loaded = assets::load(dir_ / "killed.wav", 48000);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  const std::vector<float>& killed = loaded->audio->channels.at(0);
  ASSERT_EQ(killed.size(), dry.size());
  ASSERT_EQ(whole.size(), dry.size());
  const std::string warnings = r->value("warnings", nlohmann::json::array()).dump();
  EXPECT_NE(warnings.find("failed during the export"), std::string::npos) << r->dump();
  // The last second: well after the kill.
  const std::size_t from = killed.size() - 48000, to = killed.size();
  const double dry_rms = rms(dry, from, to), whole_rms = rms(whole, from, to),
               killed_rms = rms(killed, from, to);
  EXPECT_NEAR(killed_rms, dry_rms, dry_rms * 0.001) << "the killed plugin's track goes on dry";
  // Louder than the whole export only because the delay at its defaults (half dry, half a
  // delayed low-passed copy that partly cancels the tone) is quieter than its input.
  EXPECT_LT(whole_rms, dry_rms * 0.5);
}

}  // namespace
}  // namespace hosttest
