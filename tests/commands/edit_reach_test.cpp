// Edits whose records name the tracks they reach: the wrapper compares only those, undo and
// redo still give back every state exactly, and an edit that strays outside its reach stops
// the process where the check is on.

#include "engine/engine/edit_reach.h"

#include <string>
#include <vector>

#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/engine/command_table.h"
#include "tests/commands/harness.h"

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
TEST_F(EditReachTest, ReadsLeaveTheKeptEntryTrusted) {
  const auto trusted = [&] {
    const engine::ReadGuard state = h.engine->read_state();
    return state->kept.has_value() && state->kept_at == state->holds;
  };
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
