// Hosted plugin health: the per-plugin report, project JSON annotations and "fx_status".

#include "engine/engine/load_status.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "tests/engine/engine/fixture.h"
#include "tests/support/fake_plugins.h"

namespace enginetest {
namespace {

// Builds on the fixture's device and marks it external. That kind decides how a device without a
// live instance is reported: an external one is "missing", while a built-in one is "ok".
model::Plugin hosted(std::string id, std::string name) {
  model::Plugin p = device(std::move(id), "VST3:x");
  p.kind = model::PluginKind::external;
  p.name = std::move(name);
  return p;
}

// Each field differs from its default, so a report that dropped or mixed up a value would show.
// The tests below repeat these values as literal JSON, so a change here must be made there too.
engine::ExtStatus crashed() {
  engine::ExtStatus s;
  s.state = engine::ExtState::crashed;
  s.isolated = true;
  s.crashes = 2;
  s.missed_blocks = 17;
  s.pid = 4242;
  s.detail = "the helper process ended";
  return s;
}

// Track "Keys": a healthy hosted instrument, a crashed insert, a hosted insert that never
// loaded and a built-in EQ; the master holds a plugin held back after a crashing load.
std::shared_ptr<engine::Engine> engine_with_plugins() {
  // Three devices get a live instance in the ext map, which is keyed by device id. "fx_gone" and
  // "fx_eq" get none on purpose: the first stands for a failed load, the second for a built-in
  // that needs no host.
  auto engine = engine::Engine::create();
  auto state = engine->lock_state();
  auto keys = track("trk_keys");
  keys.name = "Keys";
  keys.instrument = hosted("fx_inst", "Diva");
  keys.chain = {hosted("fx_crash", "Crashy"), hosted("fx_gone", "Absent"), device("fx_eq", "eq")};
  // Index 2 is the built-in EQ, so an insert added before it in the chain would shift this rename
  // to another device.
  keys.chain[2].name = "EQ";
  state->project.tracks = {keys};
  state->project.master.chain = {hosted("fx_held", "Held")};
  engine::ExtStatus held;
  held.state = engine::ExtState::held;
  // A default status reads as "ok", which makes the instrument the healthy one.
  state->ext["fx_inst"] = test::silent_plugin(engine::ExtStatus{});
  state->ext["fx_crash"] = test::silent_plugin(crashed());
  state->ext["fx_held"] = test::silent_plugin(held);
  return engine;
}

TEST(LoadStatus, HostReportsCarryDetailAndPidOnlyWhenPresent) {
  const auto full = plugins::host_report(hosted("fx_a", "A"), crashed());
  // The whole object is compared, so an additional key fails the test just as a missing one does.
  EXPECT_EQ(full, nlohmann::json({{"plugin", "fx_a"},
                                  {"name", "A"},
                                  {"status", "crashed"},
                                  {"isolated", true},
                                  {"crashes", 2},
                                  {"missed_blocks", 17},
                                  {"detail", "the helper process ended"},
                                  {"pid", 4242}}));
  // Only the state is set. The empty detail and the unset pid drop their keys, while the zero
  // counters and the false flag stay in the report.
  engine::ExtStatus quiet;
  quiet.state = engine::ExtState::unresponsive;
  EXPECT_EQ(plugins::host_report(hosted("fx_a", "A"), quiet), nlohmann::json({{"plugin", "fx_a"},
                                                                              {"name", "A"},
                                                                              {"status", "unresponsive"},
                                                                              {"isolated", false},
                                                                              {"crashes", 0},
                                                                              {"missed_blocks", 0}}));
}

// A target alone or a plugin alone does not narrow the list: all three argument forms give the
// same answer. The order is instrument, then inserts, then the master chain.
TEST(LoadStatus, AllPluginsListsLiveHostedInstancesInProjectOrder) {
  auto engine = engine_with_plugins();
  for (const nlohmann::json& args : {nlohmann::json::object(), nlohmann::json{{"target", "Keys"}},
                                     nlohmann::json{{"plugin", "fx_crash"}}}) {
    auto result = commands::cmd_fx_status(*engine, args);
    ASSERT_TRUE(result.ok()) << result.error();
    const nlohmann::json& r = result.value();
    // Three of the five devices are listed, since "fx_gone" and "fx_eq" have no live instance.
    ASSERT_EQ(r["plugins"].size(), 3u) << args;
    EXPECT_EQ(r["plugins"][0]["plugin"], "fx_inst");
    EXPECT_EQ(r["plugins"][1]["plugin"], "fx_crash");
    EXPECT_EQ(r["plugins"][2]["status"], "held");
    // Counts the crashed and the held plugin. The one that never loaded is not in the list and so
    // is not counted here either.
    EXPECT_EQ(r["not_ok"], 2);
  }
  auto empty = commands::cmd_fx_status(*engine::Engine::create(), nlohmann::json::object());
  EXPECT_EQ(empty.value(), nlohmann::json({{"plugins", nlohmann::json::array()}, {"not_ok", 0}}));
}

TEST(LoadStatus, OneDevice) {
  auto engine = engine_with_plugins();
  // With both target and plugin given, the command answers with the report of that one device, not
  // wrapped in a list.
  const auto one = [&](const char* target, const char* plugin) {
    return commands::cmd_fx_status(*engine, {{"target", target}, {"plugin", plugin}});
  };
  EXPECT_EQ(one("Keys", "Crashy").value(), plugins::host_report(hosted("fx_crash", "Crashy"), crashed()));
  // "instrument" names the track's instrument slot, not a device id or display name.
  EXPECT_EQ(one("Keys", "instrument").value()["status"], "ok");
  EXPECT_EQ(one("master", "fx_held").value()["status"], "held");
  // Without a live instance there is nothing to say about isolation or crashes, so those keys are
  // absent and a fixed detail text explains the state.
  EXPECT_EQ(one("Keys", "Absent").value(),
            nlohmann::json(
                {{"plugin", "fx_gone"},
                 {"name", "Absent"},
                 {"status", "missing"},
                 {"detail",
                  "this plugin could not be loaded (not installed, or the plugin host is unavailable)"}}));
  EXPECT_EQ(
      one("Keys", "eq").value(),
      nlohmann::json(
          {{"plugin", "fx_eq"}, {"name", "EQ"}, {"status", "ok"}, {"isolated", false}, {"builtin", true}}));
  // The error lists the devices of the target in order, each as name and id, including the one
  // that could not be loaded.
  auto none = one("Keys", "reverb");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(
      none.error(),
      "no plugin 'reverb' on Keys. There: Diva (fx_inst), Crashy (fx_crash), Absent (fx_gone), EQ (fx_eq)");
}

// The function adds its keys to the JSON object in place, finding the live instance by the
// object's "id". Crash counts and the pid are not added, and the detail goes under
// "status_detail".
TEST(LoadStatus, DeviceObjectsOfProjectJsonAreAnnotated) {
  auto engine = engine_with_plugins();
  auto state = engine->lock_state();
  struct Case {
    nlohmann::json device;
    nlohmann::json expected;
  };
  // The last two cases stay as they were: a built-in device gets no status, and neither does an id
  // that is a number. An unknown text id on an external device does get one, "missing".
  const Case cases[] = {
      {{{"id", "fx_crash"}, {"kind", "external"}},
       {{"id", "fx_crash"},
        {"kind", "external"},
        {"status", "crashed"},
        {"isolated", true},
        {"status_detail", "the helper process ended"}}},
      {{{"id", "fx_held"}, {"kind", "external"}},
       {{"id", "fx_held"}, {"kind", "external"}, {"status", "held"}, {"isolated", false}}},
      {{{"id", "fx_gone"}, {"kind", "external"}},
       {{"id", "fx_gone"}, {"kind", "external"}, {"status", "missing"}}},
      {{{"id", "fx_eq"}, {"kind", "builtin"}}, {{"id", "fx_eq"}, {"kind", "builtin"}}},
      {{{"id", 7}, {"kind", "external"}}, {{"id", 7}, {"kind", "external"}}},
  };
  for (const Case& c : cases) {
    // The call changes its argument and the cases are const, so each works on a copy.
    nlohmann::json d = c.device;
    commands::device_status_json(*state, d);
    EXPECT_EQ(d, c.expected);
  }
}

}  // namespace
}  // namespace enginetest
