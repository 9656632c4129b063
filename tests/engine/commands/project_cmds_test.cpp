// undo, redo, project_get and project_set through Engine::command.

#include <limits>

#include "engine/engine/io_shared.h"
#include "tests/engine/commands/harness.h"

namespace {

using cmdtest::json;

model::Plugin device(std::string id, std::string type, model::PluginKind kind = model::PluginKind::builtin) {
  model::Plugin d;
  d.id = std::move(id);
  d.kind = kind;
  // Copied before the next line moves type away. In the opposite order the name would be read from
  // a moved-from string.
  d.name = type;
  d.type = std::move(type);
  return d;
}

struct ProjectCmds : ::testing::Test {
  cmdtest::Harness h;
};

TEST_F(ProjectCmds, UndoAndRedoWalkTheHistory) {
  EXPECT_EQ(h.err("undo"), "nothing to undo");
  EXPECT_EQ(h.err("redo"), "nothing to redo");
  h.ok("project_set", {{"bpm", 100}});
  EXPECT_EQ(h.ok("undo"), json({{"ok", true}, {"undo_depth", 0}, {"redo_depth", 1}}));
  // 120 is the tempo of a new project, so the undo has gone back to the state before the first
  // edit.
  EXPECT_EQ(h.engine->project().bpm, 120);
  EXPECT_EQ(h.engine->undo_depth(), 0u);
  EXPECT_EQ(h.ok("redo"), json({{"ok", true}, {"undo_depth", 1}, {"redo_depth", 0}}));
  EXPECT_EQ(h.engine->project().bpm, 100);
  EXPECT_EQ(h.engine->undo_depth(), 1u);
  h.ok("undo");
  // The undo above left one step to redo. A new edit after an undo discards it, so the redo that
  // follows has nothing to do.
  h.ok("project_set", {{"bpm", 90}});
  EXPECT_EQ(h.err("redo"), "nothing to redo");
}

TEST_F(ProjectCmds, UndoRedoRestoreByteIdenticalProjects) {
  h.add_tracks(3);
  // Entry 0 is the project before the edits and entry i the project after edit i, which lets the
  // loops below compare each step by index.
  std::vector<std::string> texts = {h.text()};
  // Edits of every kind of piece: settings, a track, a clip list, assets, track order.
  const std::vector<std::function<void(model::Project&)>> edits = {
      [](model::Project& p) { p.name = "Renamed"; },
      [](model::Project& p) { p.tracks[1].volume_db = -6.5; },
      [](model::Project& p) { p.tracks[2].clips.push_back(model::Clip::midi("m", {model::Note{}}, 1, 2)); },
      [](model::Project& p) { p.assets["ast_x"].id = "ast_x"; },
      [](model::Project& p) { std::swap(p.tracks[0], p.tracks[2]); },
      [](model::Project& p) { p.tracks.erase(p.tracks.begin() + 1); },
      [](model::Project& p) { p.tracks[0].clips.front().notes.front().pitch = 72; },
      [](model::Project& p) { p.master.volume_db = -1; },
  };
  // The edits build on each other, so their order matters. The third puts a clip on the last
  // track, the swap brings that track to the front, and the pitch edit then finds the clip on
  // track 0.
  for (const auto& e : edits) {
    ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                   e(p);
                   return json::object();
                 }).ok());
    texts.push_back(h.text());
  }
  // Eight edits leave nine texts, so this walks from index 8 back to the starting project at index
  // 0.
  for (std::size_t i = texts.size() - 1; i > 0; --i) {
    h.ok("undo");
    EXPECT_EQ(h.text(), texts[i - 1]) << "undo to " << i - 1;
  }
  for (std::size_t i = 1; i < texts.size(); ++i) {
    h.ok("redo");
    EXPECT_EQ(h.text(), texts[i]) << "redo to " << i;
  }
  // Back and forth in the middle.
  for (int k = 0; k < 3; ++k) h.ok("undo");
  // Three undos lead from text 8 to text 5 and this redo to text 6, which is size() - 3.
  h.ok("redo");
  EXPECT_EQ(h.text(), texts[texts.size() - 3]);
}

TEST_F(ProjectCmds, UndoRaisesTheTransportJump) {
  h.ok("project_set", {{"bpm", 100}});
  // Cleared by hand after the edit, so a raised flag below can only come from the undo.
  h.engine->shared().reset.store(false);
  h.ok("undo");
  EXPECT_TRUE(h.engine->shared().reset.load());
}

TEST_F(ProjectCmds, ProjectSetTable) {
  struct Case {
    json args;
    // When this is null the command must succeed and its answer is compared instead.
    const char* error = nullptr;  // or the answer below
    json answer = {};
  };
  // Values of the wrong type are ignored and out-of-range tempos are refused, infinity included.
  // Time signatures are adjusted: {0, 64} becomes {1, 32}, while 3.5, -3, a string or a list of
  // one leaves 4/4. Keys are trimmed, read without regard to case and answered as sharps, so "db"
  // gives C# and " Bb " gives A#. Arguments that are no object change nothing.
  const Case cases[] = {
      {json::object(), nullptr, {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"bpm", 20}}, nullptr, {{"bpm", 20.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"bpm", 400}}, nullptr, {{"bpm", 400.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"bpm", "fast"}}, nullptr, {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"bpm", 19.9}}, "bpm must be 20–400"},
      {{{"bpm", 400.1}}, "bpm must be 20–400"},
      {{{"bpm", std::numeric_limits<double>::infinity()}}, "bpm must be 20–400"},
      {{{"time_sig", {7, 8}}},
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {7, 8}}}},
      {{{"time_sig", {0, 64}}},
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {1, 32}}}},
      {{{"time_sig", {3.5, 4}}},
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"time_sig", {-3, "x"}}},
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"time_sig", {6}}},
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"key", "db"}}, nullptr, {{"bpm", 120.0}, {"key", "C#"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"key", " Bb "}}, nullptr, {{"bpm", 120.0}, {"key", "A#"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"key", "H"}}, "unknown key 'H'"},
      {{{"key", "Cb"}}, "unknown key 'Cb'"},  // read like every other key argument
      {{{"key", 5}}, nullptr, {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {{{"scale", "Dorian"}},
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "dorian"}, {"time_sig", {4, 4}}}},
      {{{"name", "Song"}, {"bpm", 10}}, "bpm must be 20–400"},  // the name is not kept either
      {json::array({1, 2}),
       nullptr,
       {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
      {"text", nullptr, {{"bpm", 120.0}, {"key", "C"}, {"scale", "major"}, {"time_sig", {4, 4}}}},
  };
  for (const Case& c : cases) {
    // Each case needs its own project, because both the answer and the undo depth depend on what
    // was set before.
    cmdtest::Harness fresh;
    const std::string before = fresh.text();
    if (c.error) {
      EXPECT_EQ(fresh.err("project_set", c.args), c.error) << c.args;
      // A refusal keeps nothing, even when an earlier argument was valid, as with the name sent
      // along with a tempo of 10.
      EXPECT_EQ(fresh.text(), before) << c.args;
      EXPECT_EQ(fresh.undo_depth(), 0u);
    } else {
      EXPECT_EQ(fresh.ok("project_set", c.args), c.answer) << c.args;
      // A call that succeeds without altering the project, such as a tempo of "fast", must not add
      // an undo step.
      EXPECT_EQ(fresh.undo_depth(), before == fresh.text() ? 0u : 1u) << c.args;
    }
  }
}

TEST_F(ProjectCmds, ProjectSetNameAndFirstTempoPoint) {
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 // The points are stored out of order on purpose, with beat 8 ahead of beat 0.
                 p.tempo.points = {{8.0, 140.0, false}, {0.0, 120.0, false}};
                 return json::object();
               }).ok());
  h.ok("project_set", {{"name", "Song"}, {"bpm", 90}});
  const model::Project p = h.engine->project();
  EXPECT_EQ(p.name, "Song");
  ASSERT_EQ(p.tempo.points.size(), 2u);
  // The new tempo went to the point at beat 0, not to the one that was listed first. The points
  // now stand in beat order, and the one at beat 8 keeps its 140.
  EXPECT_EQ(p.tempo.points[0].beat, 0.0);
  EXPECT_EQ(p.tempo.points[0].bpm, 90.0);
  EXPECT_EQ(p.tempo.points[1].bpm, 140.0);
}

TEST_F(ProjectCmds, ProjectGetCarriesStatusAndLatency) {
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
                 t.instrument = device("fx_inst", "synth");
                 t.midi_fx = device("fx_midi", "arp");
                 t.chain.push_back(device("fx_util", "utility"));
                 // A built-in device whose type does not exist. It must not be reported as
                 // missing, because load status belongs to hosted plugins.
                 t.chain.push_back(device("fx_nope", "no_such_type"));
                 p.tracks.push_back(t);
                 p.master.chain.push_back(device("fx_ext", "vst3:abc", model::PluginKind::external));
                 return json::object();
               }).ok());
  const json got = h.ok("project_get");
  EXPECT_EQ(got["name"], "Untitled");
  // Checks the JSON number kind and not the amount: the count must be written as an unsigned
  // integer.
  EXPECT_TRUE(got["total_samples"].is_number_unsigned());
  const json& track = got["tracks"][0];
  // Built-in devices carry no load status; a hosted plugin without an instance is missing.
  EXPECT_FALSE(track["instrument"].contains("status"));
  EXPECT_TRUE(track["instrument"]["latency_samples"].is_number_unsigned());
  EXPECT_FALSE(track["chain"][0].contains("status"));
  EXPECT_EQ(track["chain"][0]["latency_samples"], 0);
  EXPECT_FALSE(track["chain"][1].contains("status"));
  EXPECT_FALSE(track["midi_fx"].contains("status"));
  // Unlike the instrument and the chain devices, the MIDI effect gets no latency entry either.
  EXPECT_FALSE(track["midi_fx"].contains("latency_samples"));
  const json& ext = got["master"]["chain"][0];
  EXPECT_EQ(ext["status"], "missing");
  // Here the state stands alone, whereas fx_status adds an explanation for a missing plugin.
  EXPECT_FALSE(ext.contains("status_detail"));
  EXPECT_EQ(ext["latency_samples"], 0);
  EXPECT_EQ(h.undo_depth(), 1u);  // reading adds no step
}

TEST_F(ProjectCmds, ProjectGetRefreshesTheListener) {
  int calls = 0;
  h.engine->set_listener([&](std::uint64_t, const model::Project&) { ++calls; });
  h.ok("project_get");
  // The listener is called although the command changed nothing, so reading the project also
  // refreshes the views.
  EXPECT_EQ(calls, 1);
  // The lambda refers to a local counter, while the engine belongs to the fixture and outlives
  // this function. The listener has to go before the counter does.
  h.engine->set_listener(nullptr);
}

}  // namespace
