// Device and plugin inspection commands driven with JSON, with a stand-in plugin host.

#include <gtest/gtest.h>

#include "engine/dsp/registry.h"
#include "tests/commands/edits_fixture.h"
#include "tests/support/fake_plugins.h"

namespace edits_test {
namespace {

// A host that has scanned one effect and one instrument.
std::shared_ptr<test::ListHost> one_host() {
  // Only the effect gets a format here; the instrument's stays empty, which PluginList relies on.
  host::PluginInfo fx = test::scanned("VST3:spacey", "Spacey", false, "Acme Audio");
  fx.format = "VST3";
  return std::make_shared<test::ListHost>(
      std::vector<host::PluginInfo>{fx, test::scanned("AU:keys", "Keys", true, "Other")});
}

// Puts a compressor ahead of an eq on one track, so finding the eq means passing over another
// device. The ratio of 4 differs from the default of 3, which lets the row check tell value from
// default.
struct Inspect : Edits {
  void SetUp() override {
    add_track("audio", "Vox");
    ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}, {"params", {{"ratio", 4}}}});
    ok("fx_add", {{"target", "Vox"}, {"type", "eq"}});
  }
};

TEST_F(Inspect, BuiltinParameterRows) {
  Json rows = unchanged("fx_params", {{"target", "Vox"}, {"plugin", "compressor"}});
  ASSERT_EQ(rows.size(), dsp::builtin_info("compressor")->params.size());
  EXPECT_EQ(rows[1], Json({{"name", "ratio"},
                           {"value", 4.0},
                           {"min", 1.0},
                           {"max", 20.0},
                           {"default", 3.0},
                           {"unit", ":1"},
                           {"text", "compression ratio"}}));
  // An EQ lists its four device rows, the bands that are on and the first free band.
  EXPECT_EQ(ok("fx_params", {{"target", "Vox"}, {"plugin", "eq"}}).size(), 14u);
  // A band takes ten rows, so the 14 above are 4 + 10. With bands 1 and 3 on, band 2 is the first
  // free one: 4 + 3 * 10 = 34.
  ok("fx_set", {{"target", "Vox"}, {"plugin", "eq"}, {"params", {{"b1_on", 1}, {"b3_on", 1}}}});
  Json eq = ok("fx_params", {{"target", "Vox"}, {"plugin", "eq"}});
  ASSERT_EQ(eq.size(), 34u);
  // Rows keep band order, with the free band in its place: four device rows and band 1's ten put
  // band 2 at index 14.
  EXPECT_EQ(eq[14]["name"], "b2_on");
  // With "all" the bands that are off are listed too: 4 + 24 * 10 rows.
  EXPECT_EQ(ok("fx_params", {{"target", "Vox"}, {"plugin", "eq"}, {"all", true}}).size(), 244u);
  fails("fx_params", {{"target", "Vox"}}, "missing 'plugin'");
  fails("fx_params", {{"plugin", "eq"}}, "missing 'target'");
}

TEST_F(Inspect, HostedPluginsThroughTheSeam) {
  // This has to run before a host is set, since the refusal is the answer of an engine without
  // one.
  fails("plugins_scan", Json::object(), "third-party plugin hosting is not available in this build");
  engine->set_plugin_host(one_host());
  EXPECT_EQ(ok("plugins_scan", Json::object()), Json({{"found", 2}, {"instruments", 1}, {"failed", 0}}));
  // The add succeeds though no instance is loaded, so the next commands meet a device that is in
  // the chain but missing.
  const std::string id = ok("fx_add", {{"target", "Vox"}, {"type", "spacey"}})["id"];
  fails("fx_params", {{"target", "Vox"}, {"plugin", id}}, "that plugin is not loaded");
  fails("fx_reload", {{"target", "Vox"}, {"plugin", "Spacey"}},
        "'Spacey' is not loaded (not installed, or the plugin host is unavailable)");
  Json status = ok("fx_status", {{"target", "Vox"}, {"plugin", id}});
  EXPECT_EQ(status["status"], "missing");
  EXPECT_EQ(status["detail"],
            "this plugin could not be loaded (not installed, or the plugin host is unavailable)");

  auto running = test::silent_plugin(engine::ExtStatus{}, {{0, "Size", 0.25, 0.5}});
  // Puts a live instance under the device's id. The test keeps its own pointer to it, so the
  // health set below shows in the next command. The lock is a temporary, released when this
  // statement ends.
  engine->lock_state()->ext[id] = running;
  Json list = ok("fx_params", {{"target", "Vox"}, {"plugin", id}});
  ASSERT_TRUE(list.is_array());
  EXPECT_EQ(list[0]["name"], "Size");
  EXPECT_EQ(list[0]["max"], 1);
  running->health = engine::ExtStatus{};
  running->health->state = engine::ExtState::crashed;
  running->health->crashes = 1;
  running->health->detail = "helper exited";
  // A crashed plugin is answered with an object, not a bare array; the same rows sit under
  // "params".
  Json trouble = ok("fx_params", {{"target", "Vox"}, {"plugin", id}});
  EXPECT_EQ(trouble["status"], "crashed");
  EXPECT_EQ(trouble["detail"], "helper exited");
  EXPECT_EQ(trouble["fix"], "fx_reload restarts it with its last settings");
  EXPECT_EQ(trouble["params"], list);
  EXPECT_EQ(ok("fx_open_editor", {{"target", "Vox"}, {"plugin", id}}), Json({{"opened", "Spacey"}}));
  // Only hosted devices with a live instance are listed.
  EXPECT_EQ(ok("fx_status", Json::object())["plugins"].size(), 1u);
  engine->lock_state()->ext.clear();
}

TEST_F(Inspect, RefusalsForBuiltins) {
  fails("fx_reload", {{"target", "Vox"}, {"plugin", "compressor"}},
        "'Compressor' is built in and cannot crash on its own; fx_reload is for VST3/AU plugins");
  fails("fx_open_editor", {{"target", "Vox"}, {"plugin", "eq"}},
        "built-in effects are edited in the inspector; only VST3/AU plugins have their own window");
  fails("eq_band_add", {{"target", "Vox"}, {"plugin", "compressor"}, {"freq", 100}},
        "'Compressor' is not the built-in eq — add one with fx_add type=eq");
  EXPECT_EQ(ok("fx_status", {{"target", "Vox"}, {"plugin", "eq"}})["status"], "ok");
}

TEST_F(Inspect, EqBandAddFillsTheFirstFreeBand) {
  // No plugin is named, so the command finds the track's eq itself. The frequency of 99999 is held
  // to 30000, and the band is switched on as it is filled.
  Json band =
      changes("eq_band_add", {{"target", "Vox"}, {"freq", 99999}, {"gain", 4}, {"type", "low shelf"}});
  EXPECT_EQ(band["band"], 1);
  EXPECT_EQ(band["params"]["b1_freq"], 30000.0);
  EXPECT_EQ(band["params"]["b1_type"], 1.0);
  EXPECT_EQ(band["params"]["b1_on"], 1.0);
  // Band 1 is now on, so the next free one is 2. Gain and type may be left out, but not the
  // frequency.
  EXPECT_EQ(ok("eq_band_add", {{"target", "Vox"}, {"freq", 200}})["band"], 2);
  fails("eq_band_add", {{"target", "Vox"}}, "missing number 'freq'");
  fails("eq_band_add", {{"freq", 1}}, "missing 'target'");
}

TEST_F(Inspect, PluginList) {
  engine->set_plugin_host(one_host());
  // Queries ignore case, and this one leaves out both scanned plugins.
  Json all_builtin = ok("plugins_list", {{"query", "BuiltIn"}});
  EXPECT_EQ(all_builtin.size(), dsp::builtins().size());
  EXPECT_EQ(all_builtin[0]["uid"], "eq");
  EXPECT_EQ(all_builtin[0]["params"].size(), 14u);
  for (const auto& p : ok("plugins_list", {{"kind", "effect"}})) EXPECT_EQ(p["is_instrument"], false);
  // Found by its vendor, "Acme Audio": neither the uid nor the name holds the word.
  Json acme = ok("plugins_list", {{"query", "acme"}});
  ASSERT_EQ(acme.size(), 1u);
  EXPECT_EQ(acme[0]["uid"], "VST3:spacey");
  Json keys = ok("plugins_list", {{"query", "keys"}, {"kind", "instrument"}});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]["format"], "");
}

}  // namespace
}  // namespace edits_test
