// Edits whose records name the tracks they reach: the wrapper compares only those, undo and
// redo still give back every state exactly, and an edit that strays outside its reach stops
// the process where the check is on.

#include "engine/engine/edit_reach.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/command_spec.h"
#include "engine/commands/core_commands.h"
#include "engine/commands/edit.h"
#include "engine/commands/note_preview_cmd.h"
#include "engine/commands/reference_cmds.h"
#include "engine/commands/tone_fix_cmd.h"
#include "engine/engine/command_table.h"
#include "engine/graph/audio_source.h"
#include "engine/setup/engine_setup.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/commands_engine.h"

namespace {

using cmdtest::json;

// The track at position "at".
engine::EditReach at_arg(const model::Project&, const json& args) {
  return engine::EditReach::track_at(args.at("at").get<std::size_t>());
}

// Sets the volume of the track at "at", and of the one at "also" when given: a record that
// then changes more than it says.
commands::CmdResult set_volume(engine::Engine& e, std::string_view, const json& args) {
  return commands::edit(e, [&](engine::EngineState& s) -> commands::CmdResult {
    const double db = args.at("db").get<double>();
    s.project.tracks.at(args.at("at").get<std::size_t>()).volume_db = db;
    if (args.contains("also")) s.project.tracks.at(args["also"].get<std::size_t>()).volume_db = db;
    return json::object();
  });
}

commands::CommandList narrowed_volume() {
  commands::Command c;
  c.spec = commands::schema_object("volume_at", "", json::object(), {}, false);
  c.handler = &set_volume;
  c.reach = &at_arg;
  commands::CommandList out;
  out.push_back(std::move(c));
  return out;
}

// An engine of the command layer and `more` without the automation tick: the tick holds the
// lock counted every 40 ms, which would land between the steps of a read test.
std::shared_ptr<engine::Engine> engine_without_tick(commands::CommandList more) {
  commands::CommandList list = test_support::commands_list();
  commands::append(list, std::move(more));
  auto table = commands::CommandTable::make(std::move(list));
  if (!table) {
    ADD_FAILURE() << table.error();
    return nullptr;
  }
  engine::EngineServices services;
  services.commands = std::move(table.value());
  commands::add_services(services);
  services.tick = nullptr;
  return engine::Engine::create(48000, false, std::move(services));
}

// Whether the entry the last edit kept is still trusted: nobody held the lock counted since.
bool kept_trusted(engine::Engine& e) {
  const engine::ReadGuard state = e.read_state();
  return state->kept.has_value() && state->kept_at == state->holds;
}

struct EditReachTest : ::testing::Test {
  cmdtest::Harness h{narrowed_volume()};
  void SetUp() override { h.add_tracks(40); }  // three blocks of the undo entry's tracks
  void volume(std::size_t at, double db) { h.ok("volume_at", json{{"at", at}, {"db", db}}); }
};

TEST_F(EditReachTest, UndoAndRedoGiveBackEveryStateAroundNarrowedEdits) {
  // Narrowed edits in several blocks, a whole-project edit between them, a change made under
  // the lock outside any edit (as a recording pass does) and a failed narrowed edit: each
  // undo gives back the project as it was before its step, each redo as it was after.
  std::vector<std::string> before;
  const auto step = [&](auto&& run) {
    before.push_back(h.text());
    run();
  };
  step([&] { volume(0, -3); });
  step([&] { volume(33, -4); });
  h.engine->lock_state()->project.tracks[20].pan = 0.5;
  step([&] { volume(0, -5); });
  step([&] {
    ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                   p.tracks[17].name = "renamed";
                   return json::object();
                 }).ok());
  });
  h.err("volume_at", json{{"at", 99}, {"db", -1.0}});
  step([&] { volume(17, -6); });
  step([&] { volume(17, -7); });
  const std::string last = h.text();

  for (std::size_t k = before.size(); k-- > 0;) {
    h.ok("undo");
    EXPECT_EQ(h.text(), before[k]) << "undo of step " << k;
  }
  for (std::size_t k = 1; k <= before.size(); ++k) {
    h.ok("redo");
    EXPECT_EQ(h.text(), k < before.size() ? before[k] : last) << "redo of step " << k - 1;
  }
}

// Holds of the engine lock that only read (queries, a copy of the project, the read-outs views
// poll, the latency watch, a bounce) leave the entry the last edit kept trusted, so the next narrowed
// edit still compares only its tracks; a hold that may write does not.
TEST(EditReachReads, ReadsLeaveTheKeptEntryTrusted) {
  cmdtest::Harness h;
  h.engine = engine_without_tick(narrowed_volume());
  ASSERT_NE(h.engine, nullptr);
  h.add_tracks(40);
  const auto volume = [&](std::size_t at, double db) { h.ok("volume_at", json{{"at", at}, {"db", db}}); };
  const auto trusted = [&] { return kept_trusted(*h.engine); };
  volume(5, -3);
  ASSERT_TRUE(trusted());
  h.ok("project_get");
  const std::string before = h.text();
  (void)h.engine->try_fx_tap("fx_none");
  (void)h.engine->try_ext_statuses();
  h.engine->refresh_latency();
  h.ok("latency_get");
  h.ok("fx_status");
  ASSERT_TRUE(h.engine->bounce(std::nullopt, 0.0, 0.01).ok());
  EXPECT_TRUE(trusted());
  volume(30, -4);
  h.ok("undo");
  EXPECT_EQ(h.text(), before);
  volume(30, -4);
  { const engine::StateGuard state = h.engine->lock_state(); }
  EXPECT_FALSE(trusted());
}

// A read-only command and whether it answers here (false: refused, nothing to act on, after
// the same read).
struct ReadRow {
  const char* name;
  json args;
  bool answers;
};

// Each row between two narrowed edits: the entry the first kept is still trusted after it and
// the project is as it was.
void expect_reads_keep_trust(cmdtest::Harness& h, const std::vector<ReadRow>& rows) {
  double db = -1;
  for (const ReadRow& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + row.args.dump());
    h.ok("volume_at", {{"at", 5}, {"db", db -= 0.5}});
    ASSERT_TRUE(kept_trusted(*h.engine));
    const std::string before = h.text();
    const auto r = h.engine->command(row.name, row.args);
    EXPECT_EQ(r.ok(), row.answers) << (r.ok() ? r.value().dump().substr(0, 200) : r.error());
    EXPECT_TRUE(kept_trusted(*h.engine));
    EXPECT_EQ(h.text(), before);
  }
}

// The commands that only read, on a project with audio on a clip, an equaliser and an
// instrument: each answers (or refuses) through a read of the engine lock, so the entry the
// edit before it kept stays trusted and the project stays as it was. The engine runs without
// the automation tick, whose holds would otherwise land between the steps.
TEST(EditReachReads, ReadOnlyCommandsLeaveTheKeptEntryTrusted) {
  commands::CommandList more = narrowed_volume();
  commands::append(more, commands::note_preview::command_list());
  commands::append(more, commands::reference::command_list());
  commands::append(more, tone_fix_cmd::command_list());
  cmdtest::Harness h;
  h.engine = engine_without_tick(std::move(more));
  ASSERT_NE(h.engine, nullptr);

  h.add_tracks(8);
  std::vector<float> clicks(static_cast<std::size_t>(48000 * 5), 0.0f);
  for (std::size_t i = 0; i < clicks.size(); i += 24000) clicks[i] = 0.9f;
  auto audio = std::make_shared<graph::AudioSource>();
  audio->sample_rate = 48000;
  audio->channels = {clicks, clicks};
  h.engine->put_audio("ast_clicks", std::move(audio));
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Clip c = model::Clip::audio("Clicks", "ast_clicks", 0.0, 5.0);
                 c.id = "clip_clicks";
                 p.tracks[1].clips.push_back(std::move(c));
                 return json::object();
               }).ok());
  h.ok("fx_add", {{"target", "trk_2"}, {"type", "eq"}});
  const std::string keys = h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];

  const json clip = {{"clip", "clip_clicks"}};
  const json eq = {{"target", "trk_2"}, {"plugin", "eq"}};
  const std::vector<ReadRow> rows = {
      // The project, its timeline and the transport.
      {"tempo_get", json::object(), true},
      {"meter_get", {{"bar", 2}}, true},
      {"marker_list", json::object(), true},
      {"sections_suggest", json::object(), true},
      {"mix_overview", json::object(), true},
      {"transport_seek", {{"time", 1.5}}, true},
      {"transport_record", json::object(), false},
      // Audio on a clip, a track and the mix.
      {"asset_peaks", {{"asset", "ast_clicks"}, {"bins", 16}}, true},
      {"analyze", {{"target", "master"}}, true},
      {"analyze", {{"target", "clip_clicks"}}, true},
      {"pitch_notes", clip, true},
      {"onsets", clip, true},
      {"tempo_detect", {{"clips", {"clip_clicks"}}}, true},
      {"tempo_detect", {{"source", "T1"}}, true},
      {"clip_warp_get", clip, true},
      {"clip_warp_transients", clip, true},
      {"tone_fix", {{"complaint", "muddy"}, {"apply", false}}, true},
      {"takes_list", json::object(), true},
      {"takes_score", clip, false},
      {"reference_list", json::object(), true},
      {"reference_ab", json::object(), false},
      // Devices, instruments and the plugin host.
      {"fx_params", eq, true},
      {"fx_reload", eq, false},
      {"fx_open_editor", eq, false},
      {"plugins_list", json::object(), true},
      {"plugins_scan", json::object(), false},
      {"hear_check", {{"track", keys}}, true},
      {"note_preview", {{"track", keys}, {"pitch", 60}}, true},
  };
  expect_reads_keep_trust(h, rows);
  // The project as the port reads it.
  h.ok("volume_at", {{"at", 5}, {"db", -2.0}});
  ASSERT_TRUE(h.engine->command_text("project_get", json::object()).ok());
  EXPECT_TRUE(kept_trusted(*h.engine));
}

// The same for the instrument, sound, MIDI-control and monitoring commands of the whole
// program's engine (again without the automation tick).
TEST(EditReachReads, ModuleQueriesLeaveTheKeptEntryTrusted) {
  commands::CommandList list = setup::command_list();
  commands::append(list, narrowed_volume());
  engine::EngineServices services = setup::services(std::move(list));
  services.tick = nullptr;
  cmdtest::Harness h;
  h.engine = setup::new_engine(48000, std::move(services));
  ASSERT_NE(h.engine, nullptr);
  h.add_tracks(8);
  const std::string tide = h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  h.ok("synth_patch", {{"track", tide}});
  const std::string videz = h.ok("track_add", {{"kind", "instrument"}, {"name", "Lead"}})["id"];
  h.ok("videz_patch", {{"track", videz}});
  const std::string clip = h.ok("midi_clip_create", {{"track", tide}, {"start", 0}, {"length", 4}})["id"];

  const json on_tide = {{"track", tide}};
  const std::vector<ReadRow> rows = {
      {"synth_describe", on_tide, true},
      {"videz_describe", {{"track", videz}}, true},
      {"videz_arp", {{"track", videz}}, true},
      {"videz_seq", {{"track", videz}}, true},
      {"breaker_describe", on_tide, false},
      {"chop_describe", {{"target", tide}}, false},
      {"sampled_describe", on_tide, false},
      {"current_describe", on_tide, false},
      {"current_suggest", {{"track", tide}, {"after", "C"}}, true},
      {"tonecast_describe", on_tide, false},
      {"video_get", json::object(), true},
      {"pattern_get", {{"clip", clip}}, true},
      {"plugins_status", json::object(), true},
      {"midi_map_list", json::object(), true},
      {"monitor_latency", {{"target", "trk_1"}}, true},
  };
  expect_reads_keep_trust(h, rows);
}

TEST_F(EditReachTest, AnEditOutsideItsReachStopsTheProcess) {
  if (!engine::reach_checked()) GTEST_SKIP() << "the reach check is off (TEMBRIX_CHECK_REACH)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  volume(5, -2);  // within its reach: fine
  EXPECT_DEATH(h.engine->command("volume_at", json{{"at", 5}, {"also", 21}, {"db", -3.0}}),
               "edit of 'volume_at' changed track 22, outside its reach");
}

}  // namespace

namespace {

// The everyday edits whose records name one track (two for a clip moved between tracks), on a
// track in the middle of a project of three blocks: each is one step, and undo and redo give
// back the project exactly.
TEST(EditReach, EverydayEditsOfOneTrackUndoAndRedoExactly) {
  cmdtest::Harness h;
  h.add_tracks(40);
  const std::string keys = h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
  const std::string keys2 = h.ok("track_add", {{"kind", "instrument"}, {"name", "Keys 2"}})["id"];
  const std::string clip = h.ok("midi_clip_create", {{"track", keys}, {"start", 1}, {"length", 4}})["id"];
  const std::string comp = h.ok("fx_add", {{"target", "trk_20"}, {"type", "compressor"}})["id"];
  const std::string eq = h.ok("fx_add", {{"target", "trk_20"}, {"type", "eq"}})["id"];
  const json lane = {{"target", "trk_20"}, {"plugin", comp}, {"param", "threshold_db"}};
  const auto on_lane = [&lane](json more) {
    more.update(lane);
    return more;
  };
  const std::vector<std::pair<const char*, json>> edits = {
      {"fx_set", {{"target", "trk_20"}, {"plugin", comp}, {"params", {{"threshold_db", -20.0}}}}},
      {"track_set", {{"track", "T20"}, {"volume_db", -7.0}}},
      {"automation_set",
       {{"target", "trk_20"},
        {"plugin", comp},
        {"param", "threshold_db"},
        {"points", {{{"time", 2.0}, {"value", -30.0}}}}}},
      {"midi_notes_set", {{"clip", clip}, {"notes", {{{"pitch", 60}, {"start", 0.0}, {"length", 1.0}}}}}},
      {"fx_add", {{"target", keys}, {"type", "eq"}}},
      {"fx_move", {{"target", "trk_20"}, {"plugin", eq}, {"index", 0}}},
      {"automation_offset", on_lane({{"start", 1.0}, {"end", 3.0}, {"delta", -3.0}})},
      {"automation_lane", on_lane({{"read", false}})},
      {"automation_clear", lane},
      {"clip_set", {{"clip", clip}, {"name", "Verse"}}},
      {"clip_duplicate", {{"clip", clip}}},
      {"clip_move", {{"clip", clip}, {"track", keys2}, {"start", 2.0}}},
      {"clip_delete", {{"clip", clip}}},
      {"eq_band_add", {{"target", "trk_20"}, {"plugin", eq}, {"freq", 800.0}, {"gain", 3.0}}},
      {"fx_sidechain", {{"target", "trk_20"}, {"plugin", comp}, {"source", "trk_21"}}},
      {"automation_mode", {{"target", "trk_20"}, {"mode", "touch"}}},
      {"track_set_instrument", {{"track", keys}, {"type", "synth"}}},
      {"fx_remove", {{"target", "trk_20"}, {"plugin", eq}}},
  };
  for (const auto& [name, args] : edits) {
    const std::string before = h.text();
    const std::size_t depth = h.undo_depth();
    h.ok(name, args);
    const std::string after = h.text();
    EXPECT_NE(after, before) << name;
    EXPECT_EQ(h.undo_depth(), depth + 1) << name;
    h.ok("undo");
    EXPECT_EQ(h.text(), before) << name;
    h.ok("redo");
    EXPECT_EQ(h.text(), after) << name;
  }
}

}  // namespace
