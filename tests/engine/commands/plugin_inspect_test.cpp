// Device and plugin inspection commands driven with JSON, with a stand-in plugin host.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/commands/eq_bands_arg.h"
#include "engine/dsp/registry.h"
#include "engine/model/plugin.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/fake_plugins.h"

namespace edits_test {
namespace {

// A host that has scanned one effect and one instrument.
std::shared_ptr<test::ListHost> one_host() {
  host::PluginInfo fx = test::scanned("VST3:spacey", "Spacey", false, "Acme Audio");
  // Only this entry gets a format here. The instrument keeps whatever scanned leaves in that
  // field, and PluginList reads it back from its row.
  fx.format = "VST3";
  return std::make_shared<test::ListHost>(
      std::vector<host::PluginInfo>{fx, test::scanned("AU:keys", "Keys", true, "Other")});
}

// Puts two devices on Vox in a fixed order, the compressor at chain index 0 and the eq at index 1.
// Tests rely on that order when they read chain[1]. The ratio of 4 differs from the default of 3,
// so a row that reports the default as the value would be noticed.
struct Inspect : Edits {
  void SetUp() override {
    add_track("audio", "Vox");
    ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}, {"params", {{"ratio", 4}}}});
    ok("fx_add", {{"target", "Vox"}, {"type", "eq"}});
  }
};

TEST_F(Inspect, BuiltinParameterRows) {
  Json rows = unchanged("fx_params", {{"target", "Vox"}, {"plugin", "compressor"}});
  // Asserted rather than expected, because the next check indexes into the rows.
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
  // Each band has ten rows. With no band on, the list is 4 + 10 = 14. With bands 1 and 3 on, band
  // 2 is the first free one, which gives 4 + 3 * 10 = 34. The rows follow band order: 0 to 3
  // belong to the device, 4 to 13 to band 1, and row 14 opens band 2.
  ok("fx_set", {{"target", "Vox"}, {"plugin", "eq"}, {"params", {{"b1_on", 1}, {"b3_on", 1}}}});
  Json eq = ok("fx_params", {{"target", "Vox"}, {"plugin", "eq"}});
  ASSERT_EQ(eq.size(), 34u);
  EXPECT_EQ(eq[14]["name"], "b2_on");
  // With "all" set, the 24 bands are listed whether on or off: 4 + 24 * 10 = 244.
  EXPECT_EQ(ok("fx_params", {{"target", "Vox"}, {"plugin", "eq"}, {"all", true}}).size(), 244u);
  fails("fx_params", {{"target", "Vox"}}, "missing 'plugin'");
  fails("fx_params", {{"plugin", "eq"}}, "missing 'target'");
}

TEST_F(Inspect, HostedPluginsThroughTheSeam) {
  // Has to come before set_plugin_host, since the refusal depends on the engine having no host
  // yet.
  fails("plugins_scan", Json::object(), "third-party plugin hosting is not available in this build");
  engine->set_plugin_host(one_host());
  // The type is matched to the scanned plugin's name without regard to case. The device joins the
  // project although no instance runs behind it, and its id is the key that the ext map uses
  // further down.
  const std::string id = ok("fx_add", {{"target", "Vox"}, {"type", "spacey"}})["id"];
  fails("fx_params", {{"target", "Vox"}, {"plugin", id}}, "that plugin is not loaded");
  fails("fx_reload", {{"target", "Vox"}, {"plugin", "Spacey"}},
        "'Spacey' is not loaded (not installed, or the plugin host is unavailable)");
  // Without an instance, fx_params and fx_reload refuse, but fx_status still answers and explains
  // the state in its detail.
  Json status = ok("fx_status", {{"target", "Vox"}, {"plugin", id}});
  EXPECT_EQ(status["status"], "missing");
  EXPECT_EQ(status["detail"],
            "this plugin could not be loaded (not installed, or the plugin host is unavailable)");

  // The second parameter has NaN as its value, which JSON cannot express as a number.
  auto running = test::silent_plugin(
      engine::ExtStatus{}, {{0, "Size", 0.25, 0.5, "25 %", "%"}, {1, "Odd", std::nan(""), 0.5, "", ""}});
  // Installs the instance by hand under the device id. The guard is a temporary, so the state is
  // released at the end of this statement, before the next command runs.
  engine->lock_state()->ext[id] = running;
  Json list = ok("fx_params", {{"target", "Vox"}, {"plugin", id}});
  ASSERT_EQ(list.size(), 2u);
  // The JSON library compares numbers across integer and floating types, so 0 and 1 here also
  // match 0.0 and 1.0. That is why the written form needs its own check on dump() below.
  EXPECT_EQ(list[0], Json({{"name", "Size"},
                           {"value", 0.25},
                           {"min", 0},
                           {"max", 1},
                           {"default", 0.5},
                           {"unit", "%"},
                           {"text", "25 %"}}));
  // The range is written as the numbers 0.0 and 1.0; a value that is no number as null.
  EXPECT_EQ(list[0]["min"].dump() + " " + list[0]["max"].dump(), "0.0 1.0");
  EXPECT_TRUE(list[1]["value"].is_null());
  // What can be automated shows each hosted parameter at its current value.
  const Json targets = ok("automation_targets", {{"target", "Vox"}});
  // A lane is named by device id and parameter name, not by the parameter's position.
  const auto size = std::find_if(targets.begin(), targets.end(),
                                 [&](const Json& row) { return row["lane"] == "fx:" + id + ":Size"; });
  // Must stop the test on failure, because the lines below dereference the iterator.
  ASSERT_NE(size, targets.end());
  EXPECT_EQ((*size)["value"], 0.25);
  EXPECT_EQ((*size)["text"], "25 %");
  // The health is optional. Assigning a whole status first gives the arrow accesses below a value
  // to write to and resets its other fields.
  running->health = engine::ExtStatus{};
  running->health->state = engine::ExtState::crashed;
  running->health->crashes = 1;
  running->health->detail = "helper exited";
  // For a plugin in trouble the answer changes shape: the plain array of rows becomes an object
  // with status, detail and fix, and the rows move under "params".
  Json trouble = ok("fx_params", {{"target", "Vox"}, {"plugin", id}});
  EXPECT_EQ(trouble["status"], "crashed");
  EXPECT_EQ(trouble["detail"], "helper exited");
  EXPECT_EQ(trouble["fix"], "fx_reload restarts it with its last settings");
  // The same rows are still readable after the crash. The comparison holds for the NaN parameter
  // too, because both sides carry null for it.
  EXPECT_EQ(trouble["params"], list);
  EXPECT_EQ(ok("fx_open_editor", {{"target", "Vox"}, {"plugin", id}}), Json({{"opened", "Spacey"}}));
  EXPECT_EQ(running->editors, std::vector<std::string>{"Spacey"});
  // Only hosted devices with a live instance are listed.
  EXPECT_EQ(ok("fx_status", Json::object())["plugins"].size(), 1u);
  engine->lock_state()->ext.clear();
}

// A hosted "Spacey" on Vox with a live instance, and a listener that counts its calls.
struct Hosted : Inspect {
  // Shared with the engine's ext map, so a test can script the plugin's answers through this
  // pointer and read its counters after a command.
  std::shared_ptr<test::SilentPlugin> running = test::silent_plugin();
  std::string id;
  int heard = 0;
  // The generation number passed with the latest listener call, comparable with the plans counter
  // in the engine state.
  std::uint64_t last_plans = 0;

  void SetUp() override {
    Inspect::SetUp();
    engine->set_plugin_host(one_host());
    id = ok("fx_add", {{"target", "Vox"}, {"type", "spacey"}})["id"];
    engine->lock_state()->ext[id] = running;
    // Installed last, so the edits made during setup are not counted and each test body starts
    // with heard at 0.
    engine->set_listener([this](std::uint64_t plans, const model::Project&) {
      ++heard;
      last_plans = plans;
    });
  }
  void TearDown() override {
    // The listener captures this fixture. Its counters are destroyed before the base class that
    // holds the engine, so the engine must let go of the listener first.
    engine->set_listener(nullptr);
    engine->lock_state()->ext.clear();
  }
};

TEST_F(Hosted, ReloadRestartsAndReportsTheStateBefore) {
  // The fake answers with health until it is reloaded and with after_reload from then on. Giving
  // the two different contents shows which moment each field of the report comes from.
  running->health->state = engine::ExtState::unresponsive;
  running->after_reload->isolated = true;
  running->after_reload->crashes = 1;
  const std::uint64_t plans = engine->lock_state()->plans;
  Json report = unchanged("fx_reload", {{"target", "Vox"}, {"plugin", "Spacey"}});
  // The device was addressed by name, yet "plugin" answers with its id. Status, isolated and
  // crashes describe the restarted plugin, and "was" alone keeps the state from before.
  EXPECT_EQ(report, Json({{"plugin", id},
                          {"name", "Spacey"},
                          {"status", "ok"},
                          {"isolated", true},
                          {"crashes", 1},
                          {"missed_blocks", 0},
                          {"reloaded", "Spacey"},
                          {"was", "unresponsive"}}));
  EXPECT_EQ(running->reloads, 1);
  // The views hear of it once, with one more generation and no new plan behind it.
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(last_plans, plans + 1);
  EXPECT_EQ(engine->lock_state()->plans, plans + 1);

  // A plugin that answers no status counts as ok, before and after.
  running->health.reset();
  running->after_reload.reset();
  report = ok("fx_reload", {{"target", "Vox"}, {"plugin", id}});
  EXPECT_EQ(report["was"], "ok");
  EXPECT_EQ(report["status"], "ok");

  // From here the fake refuses to restart, and its text is appended to the command's own message.
  running->reload_error = "the helper would not start";
  fails("fx_reload", {{"target", "Vox"}, {"plugin", id}},
        "could not reload 'Spacey': the helper would not start");
  // Still the two successful reloads: the failed attempt raises neither this count nor the number
  // of listener calls.
  EXPECT_EQ(running->reloads, 2);
  EXPECT_EQ(heard, 2);
  fails("fx_reload", {{"target", "Vox"}}, "missing 'plugin'");
}

TEST_F(Hosted, ScanOrRescanByTheArguments) {
  using Scan = test::ListHost::Scan;
  struct Case {
    Json args;
    Scan call;
    Json report;
    // Counts the entries of "fail" only when the report is an object holding an array there. An
    // array of two gives 2, while a plain string under "fail" or a report that is itself an array
    // gives 0.
    std::size_t failed;
  };
  // As the plugin host reports them: the files that failed under "fail".
  const Json two_failed = {{"fail", Json::array({"a.vst3", "b.vst3"})}};
  // A plain scan runs unless retry_failed is the boolean true or retry is a string. So "yes" and 3
  // are both ignored and lead to a scan, whereas {"retry": "Spa"} leads to a rescan even with
  // retry_failed false.
  const Case cases[] = {
      {Json::object(), {false, false, std::nullopt}, Json::object(), 0},
      {{{"retry_failed", false}}, {false, false, std::nullopt}, two_failed, 2},
      {{{"retry_failed", "yes"}, {"retry", 3}}, {false, false, std::nullopt}, two_failed, 2},
      {{{"retry_failed", true}}, {true, true, std::nullopt}, {{"fail", "a.vst3"}}, 0},
      {{{"retry", "Spa"}, {"retry_failed", false}}, {true, false, "Spa"}, Json::array({1}), 0},
      {{{"retry", ""}, {"retry_failed", true}}, {true, true, ""}, two_failed, 2},
  };
  for (const Case& c : cases) {
    // A new host for each case starts with no recorded scans, so exactly one entry proves that the
    // command called the host once.
    auto host = one_host();
    host->report = c.report;
    engine->set_plugin_host(host);
    EXPECT_EQ(unchanged("plugins_scan", c.args),
              Json({{"found", 2}, {"instruments", 1}, {"failed", c.failed}}))
        << c.args;
    ASSERT_EQ(host->scans.size(), 1u) << c.args;
    EXPECT_EQ(host->scans[0].rescan, c.call.rescan) << c.args;
    EXPECT_EQ(host->scans[0].retry_failed, c.call.retry_failed) << c.args;
    EXPECT_EQ(host->scans[0].retry, c.call.retry) << c.args;
  }
  auto host = one_host();
  // The error is tried on both routes, first without arguments for a scan and then with a retry
  // name for a rescan. The host's text comes through unaltered either way.
  host->scan_error = "a scan is already running";
  engine->set_plugin_host(host);
  fails("plugins_scan", Json::object(), "a scan is already running");
  fails("plugins_scan", {{"retry", "x"}}, "a scan is already running");
  // Unlike a reload, neither a scan nor a change of host notifies the listener.
  EXPECT_EQ(heard, 0);
}

TEST_F(Inspect, RefusalsForBuiltins) {
  fails("fx_reload", {{"target", "Vox"}, {"plugin", "compressor"}},
        "'Compressor' is built in and cannot crash on its own; fx_reload is for VST3/AU plugins");
  fails("fx_open_editor", {{"target", "Vox"}, {"plugin", "eq"}},
        "built-in effects are edited in the inspector; only VST3/AU plugins have their own window");
  // Naming a device that is no eq is refused, even though Vox has an eq further along its chain
  // that would be picked if no plugin were named.
  fails("eq_band_add", {{"target", "Vox"}, {"plugin", "compressor"}, {"freq", 100}},
        "'Compressor' is not the built-in eq — add one with fx_add type=eq");
  EXPECT_EQ(ok("fx_status", {{"target", "Vox"}, {"plugin", "eq"}})["status"], "ok");
}

TEST_F(Inspect, EqBandAddAnswersTheBandAsStored) {
  // No plugin is named, so the command finds the track's eq itself. Two arguments are deliberately
  // outside what a band can hold: 50000 comes back as 30000 and the slope of 10 as 12.
  Json band = changes("eq_band_add", {{"target", "Vox"},
                                      {"freq", 50000},
                                      {"type", "low_cut"},
                                      {"place", "side"},
                                      {"slope", 10},
                                      {"dyn_thresh", -20},
                                      {"dyn_range", -6}});
  const std::string eq = engine->project().tracks[0].chain[1].id;
  // The answer shows stored values, not the arguments. The gain and q that were not passed appear
  // with their defaults, where q depends on the band type.
  EXPECT_EQ(band, Json({{"band", 1},
                        {"prefix", "b1"},
                        {"plugin", eq},
                        {"type", "low_cut"},
                        {"place", "side"},
                        {"freq", 30000.0},
                        {"gain", 0.0},
                        {"q", 0.7071067811865476},
                        {"slope", 12.0},
                        {"dyn_thresh", -20.0},
                        {"dyn_range", -6.0}}));
  EXPECT_EQ(engine->project().tracks[0].chain[1].params.find("b1_on")->second, 1.0);
  // Band 1 is on by now, so the next add moves to band 2.
  EXPECT_EQ(ok("eq_band_add", {{"target", "Vox"}, {"plugin", eq}, {"freq", 200}})["band"], 2);
}

TEST_F(Inspect, EqBandAddReadsTypeAndPlace) {
  struct Case {
    Json args;  // besides target and freq
    const char* type;
    const char* place;
    double q;
  };
  // A number picks an entry by position in the name lists spelled out in EqBandAddRefusals,
  // rounded and then held inside the list. Type 2.5 becomes 3, low_cut; -4 becomes 0, bell; 99
  // becomes 7, tilt; place 3.5 becomes 4, side. Names ignore case and accept aliases, spaces and
  // hyphens. A null place or a q that is no number falls back to the default.
  const Case cases[] = {
      {Json::object(), "bell", "stereo", 1.0},
      {{{"type", 2.5}}, "low_cut", "stereo", 0.7071067811865476},
      {{{"type", -4}}, "bell", "stereo", 1.0},
      {{{"type", 99}, {"place", 3.5}}, "tilt", "side", 0.5},
      {{{"type", "Peaking"}, {"place", "Mid"}}, "bell", "mid", 1.0},
      {{{"type", "HP"}}, "low_cut", "stereo", 0.7071067811865476},
      {{{"type", "high-pass"}, {"place", nullptr}}, "low_cut", "stereo", 0.7071067811865476},
      {{{"type", "Low Shelf"}, {"place", "L"}}, "low_shelf", "left", 0.7071067811865476},
      {{{"type", "notch"}, {"q", "wide"}}, "notch", "stereo", 4.0},
      {{{"type", "band_pass"}, {"q", 3}}, "band_pass", "stereo", 3.0},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["target"] = "Vox";
    args["freq"] = 1000;
    Json band = changes("eq_band_add", args);
    EXPECT_EQ(band["type"], c.type) << args;
    EXPECT_EQ(band["place"], c.place) << args;
    EXPECT_EQ(band["q"], c.q) << args;
    // Frees the band again, so each case starts from an eq without any band on.
    undo();
  }
}

TEST_F(Inspect, EqBandAddRefusals) {
  const std::string types =
      "Use one of: bell, low_shelf, high_shelf, low_cut, high_cut, notch, band_pass, tilt";
  const std::string places = "Use one of: stereo, left, right, mid, side";
  struct Case {
    Json args;  // besides target
    std::string error;
  };
  // Case is forgiven in names but a trailing blank is not, so "Left " is refused and quoted
  // exactly as given. A number written as a string does not count as a frequency.
  const Case cases[] = {
      {Json::object(), "missing number 'freq'"},
      {{{"freq", "100"}}, "missing number 'freq'"},
      {{{"freq", 100}, {"type", true}}, "'type' must be a name"},
      {{{"freq", 100}, {"type", "shelf"}}, "unknown band type 'shelf'. " + types},
      {{{"freq", 100}, {"place", false}}, "'place' must be a name"},
      {{{"freq", 100}, {"place", "m/s"}}, "unknown placement 'm/s'. " + places},
      {{{"freq", 100}, {"place", "Left "}}, "unknown placement 'Left '. " + places},
      // Type before place before freq.
      {{{"type", "x"}, {"place", "y"}}, "unknown band type 'x'. " + types},
      {{{"type", "bell"}, {"place", "y"}}, "unknown placement 'y'. " + places},
  };
  for (const Case& c : cases) {
    Json args = c.args;
    args["target"] = "Vox";
    fails("eq_band_add", args, c.error);
  }
  fails("eq_band_add", {{"freq", 1}}, "missing 'target'");
  fails("eq_band_add", {{"target", "Vox"}, {"plugin", "compressor"}, {"freq", 100}},
        "'Compressor' is not the built-in eq — add one with fx_add type=eq");
}

TEST(EqBandsArg, ArgumentsThatAreNoObject) {
  model::Plugin eq;
  eq.type = "eq";
  // Null, an array and a bare number have no keys to look up. They end in the ordinary refusal for
  // a missing frequency instead of an exception from the JSON library.
  for (const Json& args : {Json(), Json::array({1000}), Json(1000)}) {
    auto r = commands::eq_bands_arg(eq, args);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "missing number 'freq'");
  }
  EXPECT_TRUE(eq.params.empty());
}

TEST_F(Inspect, EqBandAddReusesAFreedBandFromScratch) {
  // Band 1 set up and switched off keeps its values in the map; adding a band there starts over.
  ok("fx_set",
     {{"target", "Vox"},
      {"plugin", "eq"},
      {"params", {{"b1_on", 1}, {"b1_gain", 5}, {"b1_q", 3}, {"b1_slope", 48}, {"b1_dyn_range", 9}}}});
  ok("fx_set", {{"target", "Vox"}, {"plugin", "eq"}, {"params", {{"b1_on", 0}}}});
  // Picks the lowest band that is not on, which is band 1 again. Its old gain of 5, q of 3, slope
  // of 48 and dynamic range of 9 must not show through.
  Json band = changes("eq_band_add", {{"target", "Vox"}, {"freq", 400}});
  EXPECT_EQ(band["band"], 1);
  EXPECT_EQ(band["gain"], 0.0);
  EXPECT_EQ(band["q"], 1.0);
  EXPECT_EQ(band["slope"], 12.0);
  EXPECT_EQ(band["dyn_range"], 0.0);
  EXPECT_EQ(band["dyn_thresh"], -30.0);

  // Eleven more bands on: the next is band 12; with all 24 on there is no room.
  Json on = Json::object();
  // Bands 2 to 11 join band 1, which the add above switched on, so the lowest free band is 12.
  for (int n = 2; n <= 11; ++n) on["b" + std::to_string(n) + "_on"] = 1;
  ok("fx_set", {{"target", "Vox"}, {"plugin", "eq"}, {"params", on}});
  EXPECT_EQ(ok("eq_band_add", {{"target", "Vox"}, {"freq", 400}})["prefix"], "b12");
  // The loop starts at 13 because the previous add took band 12. The object still carries bands 2
  // to 11, so all 24 are on after this call.
  for (int n = 13; n <= 24; ++n) on["b" + std::to_string(n) + "_on"] = 1;
  ok("fx_set", {{"target", "Vox"}, {"plugin", "eq"}, {"params", on}});
  fails("eq_band_add", {{"target", "Vox"}, {"freq", 400}},
        "all 24 EQ bands are in use — turn one off first (bN_on = 0)");
}

TEST_F(Inspect, PluginList) {
  engine->set_plugin_host(one_host());
  Json all_builtin = ok("plugins_list", {{"query", "BuiltIn"}});
  EXPECT_EQ(all_builtin.size(), dsp::builtins().size());
  EXPECT_EQ(all_builtin[0]["uid"], "eq");
  // The same 14 rows that fx_params gives for an eq with no band on.
  EXPECT_EQ(all_builtin[0]["params"].size(), 14u);
  for (const auto& p : ok("plugins_list", {{"kind", "effect"}})) EXPECT_EQ(p["is_instrument"], false);
  // Neither the name nor the uid of Spacey contains "acme", so this match comes from the vendor,
  // with case ignored.
  Json acme = ok("plugins_list", {{"query", "acme"}});
  ASSERT_EQ(acme.size(), 1u);
  EXPECT_EQ(acme[0]["uid"], "VST3:spacey");
  Json keys = ok("plugins_list", {{"query", "keys"}, {"kind", "instrument"}});
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]["format"], "");
  // Every row, a choice row too, has the same six keys; a choice row names its choices in
  // its help.
  Json halftime = ok("plugins_list", {{"query", "halftime"}});
  ASSERT_EQ(halftime.size(), 1u);
  // Keys are iterated in alphabetical order, so the expected list below must stay sorted.
  for (const Json& row : halftime[0]["params"]) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"default", "help", "max", "min", "name", "unit"}))
        << row.dump();
  }
  EXPECT_NE(halftime[0]["params"][0]["help"].get<std::string>().find("3 tape stop"), std::string::npos);

  // Letters beyond ASCII fold too, in the query and in the names.
  engine->set_plugin_host(std::make_shared<test::ListHost>(
      std::vector<host::PluginInfo>{test::scanned("AU:ecco", "Ecco", false, "ACMÉ")}));
  // The accented letters are different UTF-8 bytes in upper and lower case, so lowering ASCII
  // letters alone would leave query and vendor unequal.
  Json e_acute = ok("plugins_list", {{"query", "ACMé"}});
  ASSERT_EQ(e_acute.size(), 1u);
  EXPECT_EQ(e_acute[0]["uid"], "AU:ecco");
}

}  // namespace
}  // namespace edits_test
