/*
 * Drives the usage recorders and reads back what reaches a fake analytics service, then checks
 * which feature a command call counts as. Recorder calls pass through process-wide state to the
 * shared client: with no client running, events are held if buffering is on and dropped otherwise.
 * Because that state outlives a test, the fixture resets it before each one, and received()
 * flushes the client before reading. The classification test needs no client: it calls the feature
 * function of a command's record directly.
 */
#include <gtest/gtest.h>

#include "engine/analytics/client.h"
#include "engine/dsp/tide/presets.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "engine/usage/command_use.h"
#include "engine/usage/usage_state.h"
#include "tests/engine/analytics/fake_service.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ta = analytics;
using nlohmann::json;
using namespace std::chrono_literals;

// What a call of `name` counts as, by the record the engine's table finds for it.
usage::FeatureOf feature_of(const engine::Engine& engine, std::string_view name) {
  const commands::Command* record = engine.services().commands->find(name);
  return record != nullptr ? record->feature : nullptr;
}

// The process-wide client of these tests, sending to one fake service; each test starts from
// a forgotten client and an empty usage record.
class UsageRecorders : public ::testing::Test {
 protected:
  static analytics_test::FakeService& service() { return analytics_test::shared_service(); }
  static ta::Client& client() { return analytics_test::shared_client(); }
  void SetUp() override {
    client().stop_and_forget();
    usage::reset_usage_state();
    // Cleared last, so that anything the earlier client sent up to its stop is gone as well.
    service().clear();
  }
  // The events received, daily_active left out. The flush answers once the queue is sent; a
  // loaded machine has taken longer than 2 s to append and send 26 events.
  std::vector<json> received() {
    client().flush(10s);
    std::vector<json> out;
    for (const json& e : service().entries())
      if (e["event"] != "daily_active") out.push_back(e);
    return out;
  }
};

TEST_F(UsageRecorders, EventsWaitWhileUndecidedAndGoOutInOrder) {
  usage::record_usage_event(ta::events::FirstRun{});  // not buffering yet: dropped
  usage::set_buffering(true);
  // 25 events are offered but 24 come out, so the waiting line is full after 24. The seconds given
  // run from 0 to 24 and come back as buckets, not as numbers.
  for (int i = 0; i < 25; ++i) usage::record_usage_event(ta::events::FirstSound{static_cast<double>(i)});
  client().start("id-u");
  usage::record_usage_event(ta::events::AppLaunched{});  // the client runs: straight through
  // Sends on what was held. The launch was recorded after the held events but went straight to the
  // client, so it arrives before them.
  usage::flush_usage_events();
  const auto got = received();
  ASSERT_EQ(got.size(), 25u);
  EXPECT_EQ(got[0]["event"], "app_launched");
  EXPECT_EQ(got[1]["properties"]["seconds_since_launch_bucket"], "0-10s");
  EXPECT_EQ(got[24]["properties"]["seconds_since_launch_bucket"], "10-30s");  // the 24th, 23 s
}

TEST_F(UsageRecorders, StepsOnceAndErrorKindsOncePerMinute) {
  client().start("id-u");
  usage::note_onboarding_step("welcome_shown");
  usage::note_onboarding_step("welcome_shown");
  usage::note_error_shown("Could not save the file", 100.0);
  // This counts as the same kind as the save error at 100.0 and comes 59.9 s later, so nothing is
  // sent. The export error at the same moment is another kind and passes.
  usage::note_error_shown("The disk is full", 159.9);
  usage::note_error_shown("Export failed", 159.9);
  // Exactly 60 s after the first save error, so it passes again: the limit runs from the error
  // that was sent, and the one held back at 159.9 did not extend it.
  usage::note_error_shown("Could not save it", 160.0);
  const auto got = received();
  std::vector<std::string> words;
  // An event here has either a step or a kind; the missing one reads as empty, so joining them
  // gives the one word.
  for (const json& e : got)
    words.push_back(e["properties"].value("step", "") + e["properties"].value("kind", ""));
  EXPECT_EQ(words, (std::vector<std::string>{"welcome_shown", "file_save", "export", "file_save"}));
  const auto firsts = usage::note_frame_activity(3, true, false, true, true);
  EXPECT_TRUE(firsts.first_sound);
  EXPECT_TRUE(firsts.first_play);
  EXPECT_FALSE(usage::note_frame_activity(3, false, false, true, true).first_sound);
  EXPECT_EQ(usage::note_audio_device_key("out A"), (std::pair{true, true}));
  EXPECT_EQ(usage::note_audio_device_key("out A"), (std::pair{false, false}));
}

TEST_F(UsageRecorders, CommandsAreCountedAndTheSessionSummed) {
  const auto engine = setup::new_engine(48000);
  // No client runs and nothing is buffered, so no event goes out, but the session still remembers
  // the export: did_export is true below.
  usage::count_command_use(feature_of(*engine, "export_mix"),
                           json{{"format", "flac"}});  // before the client runs
  client().start("id-u");
  usage::count_command_use(feature_of(*engine, "undo"), json::object(), ta::Via::Assistant);
  usage::count_command_use(feature_of(*engine, "track_rename"), json::object());
  usage::note_frame_activity(5, true, false, false, false);
  usage::track_project_created(5);
  usage::track_project_opened(40);
  // Closes the session with two events, the summary first and app_quit after it. 90 s is 1.5
  // minutes, hence the bucket 1-2.
  usage::end_usage_session(90.0);
  const auto got = received();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0]["properties"]["feature"], "undo");
  EXPECT_EQ(got[0]["properties"]["via"], "assistant");
  EXPECT_EQ(got[1]["event"], "project_created");
  EXPECT_EQ(got[2]["event"], "project_opened");
  // 40 tracks fall in the bucket 33+. They do not raise the session's own tracks_bucket, which is
  // 5-8.
  EXPECT_EQ(got[2]["properties"]["tracks"], "33+");
  EXPECT_EQ(got[3]["event"], "session_end");
  EXPECT_EQ(got[3]["properties"]["minutes_bucket"], "1-2");
  EXPECT_EQ(got[3]["properties"]["tracks_bucket"], "5-8");
  EXPECT_EQ(got[3]["properties"]["did_export"], true);
  EXPECT_EQ(got[3]["properties"]["did_play"], true);
  EXPECT_EQ(got[4]["event"], "app_quit");
}

TEST_F(UsageRecorders, AgentCommandsCountByTheAgentRouteButStudioToolsDoNot) {
  const auto engine = setup::new_engine(48000);
  client().start("id-u");
  usage::count_agent_command_use(feature_of(*engine, "export_mix"), "export_mix", json{{"format", "flac"}});
  // The name as the agent called it decides: studio_undo sends nothing even though it is handed
  // the feature of undo, so the undo received comes from the plain call below.
  usage::count_agent_command_use(feature_of(*engine, "undo"), "studio_undo", json::object());
  usage::count_agent_command_use(feature_of(*engine, "undo"), "undo", json::object());
  usage::end_usage_session(10.0);
  const auto got = received();
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got[0]["properties"]["feature"], "export");
  EXPECT_EQ(got[0]["properties"]["via"], "agent");
  EXPECT_EQ(got[1]["properties"]["feature"], "undo");
  EXPECT_EQ(got[1]["properties"]["via"], "agent");
  EXPECT_EQ(got[2]["event"], "session_end");
  EXPECT_EQ(got[2]["properties"]["did_export"], true);
}

TEST(CommandUse, Classification) {
  const auto engine = setup::new_engine(48000);
  // Goes from name to record, from record to function and from arguments to feature. A command
  // with no function gives nullopt, just like a function that finds nothing to count.
  const auto feature = [&](std::string_view name, const json& args) -> std::optional<ta::Feature> {
    const usage::FeatureOf of = feature_of(*engine, name);
    return of != nullptr ? of(args) : std::nullopt;
  };
  using K = ta::FeatureKind;
  using In = analytics::insight::InstrumentKind;
  // Rows are command, arguments and expected feature. Names match exactly, so UNDO in capitals or
  // undo with a trailing space counts as nothing. An argument of the wrong type does not fail: a
  // format of 24 counts as Wav, as a missing one does, and an effect type of 5 as Hosted, while a
  // preset of 3 counts as nothing. An unknown preset is reported under the category user, not by
  // its name.
  const std::tuple<const char*, json, std::optional<ta::Feature>> cases[] = {
      {"fx_add", {{"type", "tune"}}, ta::Feature{K::VocalTuneAdded, {}}},
      {"fx_add", {{"type", "tmb:gate"}}, ta::Feature{K::AddEffect, ta::DeviceSource::Community}},
      {"fx_add", {{"type", "eq"}}, ta::Feature{K::AddEffect, ta::DeviceSource::Builtin}},
      {"fx_add", {{"type", "vst3:SomeVerb"}}, ta::Feature{K::AddEffect, ta::DeviceSource::Hosted}},
      {"fx_add", {{"type", 5}}, ta::Feature{K::AddEffect, ta::DeviceSource::Hosted}},
      {"export_mix", {{"format", "flac"}}, ta::Feature{K::Export, ta::ExportKind::Flac}},
      {"export_mix", json::object(), ta::Feature{K::Export, ta::ExportKind::Wav}},
      {"export_mix", {{"format", 24}}, ta::Feature{K::Export, ta::ExportKind::Wav}},
      {"synth_patch", json::object(), std::nullopt},
      {"synth_patch", {{"preset", 3}}, std::nullopt},
      {"synth_patch",
       {{"preset", "No Such Preset"}},
       ta::Feature{K::TidePresetLoaded, ta::TideCategory{"user"}}},
      {"videz_patch", {{"from", "x"}, {"preset", "y"}}, std::nullopt},
      {"derazir_patch", {{"init", true}}, ta::Feature{K::AddInstrument, In::Videz}},
      {"track_create", {{"type", "audio"}}, std::nullopt},
      {"track_create",
       {{"type", "instrument"}, {"sound", "inst:videz"}},
       ta::Feature{K::AddInstrument, In::Videz}},
      {"track_create", {{"type", "drums"}}, ta::Feature{K::AddInstrument, In::Breaker}},
      {"track_set_instrument", {{"type", "derazir"}}, ta::Feature{K::AddInstrument, In::Videz}},
      {"track_set_instrument", {{"type", "vst3:Piano"}}, ta::Feature{K::AddInstrument, In::Plugin}},
      {"fx_replace", {{"with", "fx:tune"}}, ta::Feature{K::VocalTuneAdded, {}}},
      {"fx_replace", {{"with", "eq"}}, std::nullopt},
      {"sound_add", {{"id", "fx:tune"}}, ta::Feature{K::VocalTuneAdded, {}}},
      {"sound_add", {{"id", "preset:videz:Glass Pad"}}, ta::Feature{K::AddInstrument, In::Videz}},
      {"sound_add", {{"id", "preset:derazir:Videz Organ"}}, ta::Feature{K::AddInstrument, In::Videz}},
      {"sound_add", {{"id", "preset:videz:"}}, std::nullopt},
      {"sound_add", {{"id", "preset:tide:Glass Pad"}}, std::nullopt},
      {"sound_add", {{"id", "inst:derazir"}}, ta::Feature{K::AddInstrument, In::Videz}},
      {"UNDO", json::object(), std::nullopt},
      {"undo ", json::object(), std::nullopt},
      {"project_save_as", json::object(), ta::Feature{K::SaveProject, {}}},
      {"project_save", json::object(), ta::Feature{K::SaveProject, {}}},
      {"undo", json::object(), ta::Feature{K::Undo, {}}},
      {"export_stems", json::object(), ta::Feature{K::Stems, {}}},
      {"export_targets", json::object(), ta::Feature{K::DeliveryTargets, {}}},
      {"vocal_tune", json::object(), ta::Feature{K::VocalTuneAdded, {}}},
      {"record_now", json::object(), ta::Feature{K::RecordNow, {}}},
      {"transport_record", json::object(), ta::Feature{K::Record, {}}},
      {"clip_import", json::object(), ta::Feature{K::ImportAudio, {}}},
      {"tempo_conform", json::object(), ta::Feature{K::TempoConform, {}}},
      {"automation_set", json::object(), ta::Feature{K::AutomationWritten, {}}},
      {"automation_ramp", json::object(), ta::Feature{K::AutomationWritten, {}}},
      {"takes_comp_auto", json::object(), ta::Feature{K::CompAuto, {}}},
      {"reference_match", json::object(), ta::Feature{K::ReferenceMatch, {}}},
      {"track_create", {{"type", "instrument"}}, ta::Feature{K::AddInstrument, In::Tide}},
      {"track_set_instrument", {{"type", "tune"}}, ta::Feature{K::VocalTuneAdded, {}}},
      {"track_set_instrument", {{"type", "tide"}}, ta::Feature{K::AddInstrument, In::Tide}},
      {"fx_set", json::object(), std::nullopt},
      {"redo", json::object(), std::nullopt},
  };
  for (const auto& [name, args, want] : cases) EXPECT_EQ(feature(name, args), want) << name << args;
  // An instrument's kind comes from its registry row, under former names and prefixes too.
  const std::tuple<const char*, bool, In> kinds[] = {
      {"inst:derazir", false, In::Videz},
      {"instrument:tide", false, In::Tide},
      {"inst:instrument:breaker", false, In::Breaker},
      {"current", false, In::Current},
      {"tonecast", false, In::Tonecast},
      {"Tide", false, In::Other},
      {"Derazir", false, In::Other},
      {"inst:DERAZIR", false, In::Other},
      {"drums", false, In::Other},
      {"tide", true, In::Plugin},
  };
  // The plugin flag wins over the name: instrument:tide gives Tide without it, while tide gives
  // Plugin with it. Names are case-sensitive, so Tide with a capital is Other. So is drums, which
  // only track_create above turns into Breaker.
  for (const auto& [type, plugin, want] : kinds)
    EXPECT_EQ(usage::instrument_kind_of(type, plugin), want) << type;
  // A factory preset gives its own category.
  const auto& presets = dsp::tide::presets::all();
  ASSERT_FALSE(presets.empty());
  const auto got = feature("synth_patch", json{{"preset", presets.front().name}});
  ASSERT_TRUE(got);
  EXPECT_EQ(std::get<ta::TideCategory>(got->detail),
            ta::TideCategory::from_name(presets.front().category, false));
}

}  // namespace
