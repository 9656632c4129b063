// VST3 plugins hosted in this process and isolated in a helper: audio through the engine,
// latency compensation, parameters and state.

#include "plugins/hosted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "host/plugin.h"
#include "native/ah.h"
#include "plugins/isolated.h"
#include "tests/host/fixture.h"
#include "tests/support/commands_engine.h"
#include "tests/support/live_play.h"
#include "tests/support/temp_dir.h"

namespace hosttest {
namespace {

using enginetest::constant;
using enginetest::impulse;

std::string warnings(engine::Engine& e) {
  std::string out;
  for (const std::string& w : e.lock_state()->warnings) out += w + "\n";
  return out;
}

TEST_F(HostTest, GainPluginScalesTheTrackInProcessAndIsolatedAlike) {
  const std::string uid = uid_of("gain");
  for (bool isolate : {false, true}) {
    SCOPED_TRACE(isolate ? "isolated" : "in process");
    engine_ = engine::Engine::create();
    ASSERT_TRUE(plugins::install_at(*engine_, dir_ / "plugins.json").ok());
    build({{hosted("fx_gain", uid, isolate)}}, constant(48000, 0.5f, -0.25f));
    auto plugin = ext("fx_gain");
    ASSERT_NE(plugin, nullptr) << warnings(*engine_);
    EXPECT_EQ(plugin->status()->isolated, isolate);
    auto unity = engine_->bounce(std::nullopt, 0.0, 0.1);
    ASSERT_TRUE(unity.ok()) << unity.error();
    EXPECT_NEAR(unity->left[3000], 0.5f, 1e-6);
    EXPECT_NEAR(unity->right[3000], -0.25f, 1e-6);

    const auto params = plugin->params();
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].name, "Gain");
    EXPECT_NEAR(params[0].value, 0.5, 1e-6);
    plugin->set_param_rt(0, 0.25);  // half of unity, taken by the session with its next block
    test::play_live(*engine_, 0.0, 0.01);
    auto half = engine_->bounce(std::nullopt, 0.0, 0.1);
    ASSERT_TRUE(half.ok());
    EXPECT_NEAR(half->left[3000], 0.25f, 1e-6);
  }
}

TEST_F(HostTest, IsolatedAndInProcessRenderTheSameSamples) {
  const std::string uid = uid_of("latency");
  std::vector<std::vector<float>> renders;
  for (bool isolate : {false, true}) {
    engine_ = engine::Engine::create();
    ASSERT_TRUE(plugins::install_at(*engine_, dir_ / "plugins.json").ok());
    build({{hosted("fx_lat", uid, isolate)}}, impulse(48000, 777, 0.75f));
    ASSERT_NE(ext("fx_lat"), nullptr) << warnings(*engine_);
    auto out = engine_->bounce(std::nullopt, 0.0, 0.5);
    ASSERT_TRUE(out.ok()) << out.error();
    renders.push_back(out->left);
  }
  ASSERT_EQ(renders[0].size(), renders[1].size());
  EXPECT_EQ(renders[0], renders[1]);
}

// An impulse through a plugin that reports 100 samples of latency lines up, to the sample,
// with the same impulse on a dry track; also after the plugin changes its latency.
TEST_F(HostTest, PluginLatencyIsCompensatedToTheSample) {
  const std::string uid = uid_of("latency");
  build({{hosted("fx_lat", uid, false)}, {}}, impulse(48000, 1000, 0.5f));
  auto plugin = ext("fx_lat");
  ASSERT_NE(plugin, nullptr) << warnings(*engine_);
  EXPECT_EQ(plugin->latency(), 100u);
  auto peaks = [&]() {
    engine_->refresh_latency();
    const std::vector<float> left = test::play_live(*engine_, 0.0, 0.5).left;
    std::vector<std::pair<std::size_t, float>> found;
    for (std::size_t i = 0; i < left.size(); ++i) {
      if (std::abs(left[i]) > 1e-6f) found.emplace_back(i, left[i]);
    }
    return found;
  };
  auto found = peaks();
  ASSERT_EQ(found.size(), 1u) << "the two impulses did not line up";
  EXPECT_EQ(found[0].first, 1000u);
  EXPECT_NEAR(found[0].second, 1.0f, 1e-6);

  // The latency parameter is 1000 samples per unit: 0.25 asks for 250.
  auto* hosted_plugin = dynamic_cast<plugins::Hosted*>(plugin.get());
  ASSERT_NE(hosted_plugin, nullptr);
  ah_plugin_set_param(hosted_plugin->plugin()->handle(), 0, 0.25f);
  // The plugin's controller hears of the change from JUCE's message loop, and announces it.
  for (int i = 0; i < 100 && plugin->latency() != 250u; ++i) ah_run_message_loop(20);
  EXPECT_EQ(plugin->latency(), 250u);
  found = peaks();
  ASSERT_EQ(found.size(), 1u) << "after the latency change the impulses did not line up";
  EXPECT_EQ(found[0].first, 1000u);
}

// Moving a plugin in or out of its helper process waits for the main thread only outside the
// engine lock: here the main thread runs its jobs only while it holds that lock itself, so a
// command that waited for it under the lock would never end.
TEST_F(HostTest, SwitchingIsolationLeavesTheMainThreadFreeUnderTheEngineLock) {
  const std::string uid = uid_of("gain");
  engine_ = test_support::commands_engine(48000);
  ASSERT_TRUE(plugins::install_at(*engine_, dir_ / "plugins.json").ok());
  build({{hosted("fx_gain", uid, true)}}, constant(48000, 0.5f, 0.5f));
  ext("fx_gain")->set_param_rt(0, 0.25);
  test::play_live(*engine_, 0.0, 0.05);  // the helper takes the change
  for (bool isolate : {false, true}) {
    SCOPED_TRACE(isolate ? "back to its helper" : "into this process");
    std::atomic<bool> done{false};
    commands::CmdResult answer = util::fail("");
    std::thread command([&] {
      answer = engine_->command("fx_set", {{"target", "T0"}, {"plugin", "fx_gain"}, {"isolate", isolate}});
      done = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < until) {
      if (auto held = engine_->try_lock_state()) {
        plugins::pump_main(1);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_TRUE(done) << "the command waited for the main thread under the engine lock";
    while (!done) plugins::pump_main(10);  // let it end
    command.join();
    ASSERT_TRUE(answer.ok()) << answer.error();
    auto plugin = ext("fx_gain");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->status()->isolated, isolate);
    if (!isolate) {
      EXPECT_NEAR(plugin->params()[0].value, 0.25, 1e-6);
    }  // its settings went with it
  }
}

TEST_F(HostTest, StateRoundTripsIntoAFreshInstance) {
  const std::string uid = uid_of("gain");
  for (bool isolate : {false, true}) {
    SCOPED_TRACE(isolate ? "isolated" : "in process");
    auto host = plugin_host();
    auto a = host->load_with(uid, 512, engine::LoadOptions{"", isolate}, 48000);
    ASSERT_TRUE(a.ok()) << a.error();
    (*a)->set_offline(true);  // no deadline to miss on a loaded machine
    (*a)->set_param_rt(0, 0.8);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    dsp::BlockCtx ctx;
    (*a)->process(l, r, ctx);  // an isolated plugin takes queued changes with its next round
    const std::vector<std::uint8_t> state = (*a)->get_state();
    ASSERT_FALSE(state.empty());

    auto b = host->load_with(uid, 512, engine::LoadOptions{"", isolate}, 48000);
    ASSERT_TRUE(b.ok()) << b.error();
    EXPECT_NEAR((*b)->params()[0].value, 0.5, 1e-6);
    (*b)->set_offline(true);
    (*b)->set_state(state);
    EXPECT_NEAR((*b)->params()[0].value, 0.8, 1e-6);
    std::fill(l.begin(), l.end(), 1.0f);
    (*b)->process(l, r, ctx);
    EXPECT_NEAR(l[10], 1.6f, 1e-6);
  }
}

TEST_F(HostTest, BadUidsAreRefusedInTheHostsWords) {
  auto host = plugin_host();
  for (const char* uid : {"VST3|zz|0|/x.vst3|X", "VST3|1|2|/x.vst3", "LV2|1|2|/x|Y", "AU"}) {
    auto r = host->load_with(uid, 512, engine::LoadOptions{"", false}, 48000);
    ASSERT_FALSE(r.ok()) << uid;
    EXPECT_EQ(r.error(), std::string("tembrix-host: not a plugin uid: ") + uid);
  }
  auto parts = host::parse_uid("VST3|0000ABCD|+00001234|/p/x.vst3|My|Synth");
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts->unique_id, 43981u);
  EXPECT_EQ(parts->deprecated_id, 4660u);
  EXPECT_EQ(parts->name, "My|Synth");
  auto missing = host->load_with("VST3|00000001|00000002|/nowhere/none.vst3|None", 512,
                                 engine::LoadOptions{"", false}, 48000);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("VST3|00000001|00000002|/nowhere/none.vst3|None: ", 0), 0u)
      << missing.error();
}

// A suite of its own, so its program has not started the native layer yet: the layer may be
// started only on the thread the process began on, so a host installed from any other thread
// is refused, and the layer stays unstarted.
TEST(HostStart, InstallingOffTheProcessMainThreadIsRefused) {
  auto engine = engine::Engine::create();
  test_support::TempDir dir("tembrix-host-start");
  const fs::path cache = dir / "plugins.json";
  util::Result<std::size_t> installed = util::fail("not run");
  int main_thread_elsewhere = -1;
  std::thread([&] {
    installed = plugins::install_at(*engine, cache);
    main_thread_elsewhere = ah_is_main_thread();
  }).join();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error(), "tembrix-host: init() must be called on the process main thread");
  EXPECT_EQ(ah_is_initialized(), 0);
  EXPECT_EQ(main_thread_elsewhere, 0);
  EXPECT_EQ(ah_is_main_thread(), 1);
}

}  // namespace
}  // namespace hosttest
