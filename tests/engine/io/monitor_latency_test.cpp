// monitor_latency: the round trip a performer hears, from the device's reported latencies,
// the plugins on the track, its bus and the master that add latency, with the advice.
#include "engine/io/monitor_latency.h"

#include <gtest/gtest.h>

#include "engine/engine/io_shared.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/commands_engine.h"

namespace edits_test {
namespace {

struct MonitorLatency : Edits {
  MonitorLatency() {
    engine = test_support::commands_engine(48000, commands::monitor_latency::command_list());
  }
};

TEST_F(MonitorLatency, NamesTheTrackAndWhatAddsLatency) {
  const std::string vox = add_track("audio", "Vox");
  const std::string bus = add_track("bus", "Vocal Bus");
  EXPECT_EQ(run("monitor_latency").error(), "no track is monitoring or armed: name one with target");
  ok("track_set", {{"target", "Vox"}, {"armed", true}, {"output", bus}});
  ok("fx_add", {{"target", "Vox"}, {"type", "tune"}, {"params", {{"mode", 0}}}});
  const Json quiet = ok("monitor_latency");
  EXPECT_EQ(quiet["track"], vox);
  EXPECT_EQ(quiet["plugins"], Json::array());
  EXPECT_EQ(quiet["device_measured"], false);
  EXPECT_EQ(quiet["buffer_size"], nullptr);
  // A look-ahead device on the bus the track feeds is listed with the bus's name.
  const Json tune =
      ok("fx_add", {{"target", "Vocal Bus"}, {"type", "tune"}, {"params", {{"mode", 1}, {"voice", 2}}}});
  engine->shared().input_latency_us = 3000;
  engine->shared().output_latency_us = 5000;
  const Json out = ok("monitor_latency", {{"target", "Vox"}});
  ASSERT_EQ(out["plugins"].size(), 1u);
  EXPECT_EQ(out["plugins"][0]["on"], "Vocal Bus");
  EXPECT_EQ(out["plugins"][0]["plugin"], tune["id"]);
  EXPECT_EQ(out["plugins"][0]["latency_samples"], 480);
  EXPECT_EQ(out["plugins"][0]["latency_ms"], 10.0);
  EXPECT_EQ(out["device_measured"], true);
  EXPECT_EQ(out["device_samples"], 384.0);
  EXPECT_EQ(out["device_ms"], 8.0);
  EXPECT_EQ(out["plugin_samples"], 480.0);
  EXPECT_EQ(out["total_samples"], 864.0 + out["compensation_samples"].get<double>());
  bool plugin_advice = false;
  for (const Json& a : out["advice"])
    plugin_advice |= a.get<std::string>().rfind("plugins on the way", 0) == 0;
  EXPECT_TRUE(plugin_advice);
}

}  // namespace
}  // namespace edits_test
