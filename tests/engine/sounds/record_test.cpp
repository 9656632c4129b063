// record_now's checks and arming step, and plugins_status with and without a plugin host.

#include <chrono>
#include <limits>

#include "engine/engine/io_shared.h"
#include "engine/model/project.h"
#include "engine/sounds/tracks.h"
#include "tests/engine/sounds/fixture.h"
#include "tests/support/fake_plugins.h"

namespace soundtest {
namespace {

using Record = SoundTest;

TEST_F(Record, RefusalsLeaveTheProjectAlone) {
  io::Shared& sh = engine->shared();
  EXPECT_EQ(err("record_now"), "no audio output is open — use audio_configure");
  sh.recording.store(true);
  EXPECT_EQ(err("record_now"), "already recording — transport_stop ends the take");
  sh.recording.store(false);
  sh.output_open.store(true);
  sh.input_channels.store(0);
  EXPECT_EQ(err("record_now"),
            "no audio input is open — pick an input with audio_configure (your user may also need access "
            "to the sound card)");
  // With an input the take track is made, armed, and recording starts on it.
  sh.input_channels.store(2);
  auto started = engine->command("record_now", {{"count_in_bars", 0}});
  ASSERT_TRUE(started.ok()) << started.error();
  ASSERT_EQ(project().tracks.size(), 1u);
  EXPECT_TRUE(project().tracks[0].armed);
  EXPECT_TRUE(sh.recording.load());
  EXPECT_TRUE(engine->command("transport_stop", json::object()));
  sh.output_open.store(false);
}

TEST_F(Record, ArmingStep) {
  ok("track_create", {{"type", "audio"}, {"name", "Take 1"}});
  ok("track_create", {{"type", "audio"}, {"name", "take 2"}});
  const std::string bus = ok("track_create", {{"type", "bus"}, {"name", "Group"}})["id"];
  auto made = sounds::record_take(*engine, json::object(), true, {1});
  ASSERT_TRUE(made.ok()) << made.error();
  ASSERT_TRUE(made.value().has_value());
  const model::Project p = project();
  const model::Track* t = p.track(**made);
  EXPECT_EQ(t->name, "Take 3");
  EXPECT_TRUE(t->armed);
  EXPECT_EQ(t->input, std::vector<std::uint64_t>{1});
  // With armed tracks nothing is made; naming a bus disarms everything.
  EXPECT_FALSE(sounds::record_take(*engine, json::object(), true, {0}).value().has_value());
  EXPECT_FALSE(sounds::record_take(*engine, {{"track", bus}}, true, {0}).value().has_value());
  for (const model::Track& tr : project().tracks) EXPECT_FALSE(tr.armed);
  // Only a bus armed and no input: the input error.
  {
    auto st = engine->lock_state();
    for (model::Track& tr : st->project.tracks) tr.armed = tr.id == bus;
  }
  EXPECT_FALSE(sounds::record_take(*engine, json::object(), false, {0}).ok());
}

TEST_F(Record, PluginsStatusWithoutAHost) {
  EXPECT_EQ(ok("plugins_status"),
            json({{"available", false},
                  {"count", 0},
                  {"instruments", 0},
                  {"effects", 0},
                  {"scanned", "never"},
                  {"fail", json::array()},
                  {"note", "third-party plugin hosting is not available in this build"}}));
  // Names are matched exactly: another case or a character more is no sound command.
  EXPECT_EQ(err("Sound_list"), "unknown command 'Sound_list'");
  EXPECT_EQ(err("sound_lists").rfind("unknown command", 0), 0u);
}

TEST_F(Record, PluginsStatusListsTheSkippedFilesByPath) {
  auto host = std::make_shared<test::ListHost>(
      std::vector<host::PluginInfo>{test::scanned("VST3:aa", "Diva", true, "u-he"),
                                    test::scanned("VST3:bb", "Valhalla", false, "Valhalla")});
  host->report = {
      {"fail",
       {{{"format", "VST3"}, {"id", "/plugins/Ten.vst3"}, {"status", "crashed"}, {"detail", "exited"}},
        {{"format", "AU"}, {"id", "aufx,Elvn,VndD"}, {"status", "unavailable"}, {"detail", ""}}}},
      {"scanned_at", nullptr}};
  engine->lock_state()->plugin_host = host;
  const json status = ok("plugins_status");
  EXPECT_EQ(status["count"], 2);
  EXPECT_EQ(status["instruments"], 1);
  EXPECT_EQ(status["scanned"], "never");
  // The window counts and lists the skipped files from "failed", each named by its path.
  EXPECT_EQ(status["failed"],
            json::parse(
                R"([{"file": "/plugins/Ten.vst3", "format": "VST3", "status": "crashed", "detail": "exited"},
                            {"file": "aufx,Elvn,VndD", "format": "AU", "status": "unavailable", "detail": ""}])"));
  EXPECT_EQ(status["fail"].size(), 2u);
  host->report = json::object();
  EXPECT_EQ(ok("plugins_status")["failed"], json::array());
}

TEST_F(Record, PluginsStatusSaysHowLongAgoTheLastScanWas) {
  auto host = std::make_shared<test::ListHost>(std::vector<host::PluginInfo>{});
  engine->lock_state()->plugin_host = host;
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Ages a second or two short of a bound stay below it even when the clock ticks meanwhile.
  const std::vector<std::pair<json, std::string>> cases = {
      {now - 88, "just now"},
      {now - 90, "1 minutes ago"},
      {now - 3598, "59 minutes ago"},
      {now - 3600, "1 hours ago"},
      {now - 172798, "47 hours ago"},
      {now - 172800, "2 days ago"},
      {now + 1000, "just now"},  // the scan's clock is ahead
      {std::numeric_limits<std::uint64_t>::max(), "just now"},
      {-5, "never"},
      {static_cast<double>(now - 100), "never"},
      {std::to_string(now), "never"},
      {nullptr, "never"},
  };
  for (const auto& [at, want] : cases) {
    host->report = {{"scanned_at", at}};
    EXPECT_EQ(ok("plugins_status")["scanned"], want) << at;
  }
  host->report = json::object();
  EXPECT_EQ(ok("plugins_status")["scanned"], "never");
}

TEST_F(Record, PresetStoreIdsGoToThePresetCommands) {
  // "pp:" ids belong to the preset commands, whose answer comes back as it is; this engine
  // knows no plugin presets, so their "no preset" shows the route.
  const std::string no_preset = "' — preset_list / preset_search give ids";
  EXPECT_EQ(err("sound_add", {{"id", "pp:vst3:abc:1"}, {"track", "Keys"}}),
            "no preset 'pp:vst3:abc:1" + no_preset);
  EXPECT_EQ(err("sound_preview", {{"id", "pp:vst3:abc:1"}}), "no preset 'pp:vst3:abc:1" + no_preset);
  EXPECT_EQ(err("sound_add", {{"id", "pp:"}}), "no preset 'pp:" + no_preset);
  EXPECT_TRUE(project().tracks.empty());
}

}  // namespace
}  // namespace soundtest
