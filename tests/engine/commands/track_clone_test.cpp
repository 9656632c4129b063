// Track duplication and insert copies driven with JSON through the engine.

#include "engine/commands/track_clone.h"

#include <gtest/gtest.h>

#include "engine/base64/base64.h"
#include "tests/engine/commands/edits_fixture.h"
#include "tests/support/fake_plugins.h"

namespace edits_test {
namespace {

// The tests start from this project: Vox, Bass and Verb at indexes 0 to 2, with an EQ and a
// compressor keyed from Bass on Vox. Vox also carries a clip, a send and non-default switches, so
// a copy that loses or wrongly keeps one of them shows up.
struct TrackClone : Edits {
  std::string vox, bass, bus;
  void SetUp() override {
    vox = add_track("instrument", "Vox");
    bass = add_track("audio", "Bass");
    bus = add_track("bus", "Verb");
    ok("fx_add", {{"target", "Vox"}, {"type", "eq"}});
    ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}, {"sidechain", "Bass"}});
    ok("midi_clip_create",
       {{"track", "Vox"}, {"start", 0}, {"length", 2}, {"notes", {{{"pitch", 60}, {"start", 0}}}}});
    ok("track_set", {{"track", "Vox"},
                     {"solo", true},
                     {"armed", true},
                     {"monitor", true},
                     {"mute", true},
                     {"volume_db", -3},
                     {"sends", {{{"bus", "Verb"}}}}});
    // The lanes go straight into the project rather than through a command, so the malformed one
    // is in place when a test begins. The state is held until the end of SetUp, before a test runs
    // its first command.
    auto state = engine->lock_state();
    auto& t = state->project.tracks[0];
    automation::Lane comp_lane;
    // The lane names its insert by id, so a copied track needs it rewritten to the id of the
    // copied compressor, or it would still name the original's.
    comp_lane.param = "fx:" + t.chain[1].id + ":threshold_db";
    automation::Lane vol;
    vol.param = "volume_db";
    automation::Lane odd;
    odd.param = "fx:nocolon";
    t.automation.lanes = {comp_lane, vol, odd};
    t.automation.mode = automation::Mode::latch;
  }
};

TEST_F(TrackClone, DuplicateCopiesEverythingWithNewIds) {
  Json copy = changes("track_duplicate", {{"track", "vox"}});
  // This is a snapshot taken after the first duplicate, so src and dup stay as they were while the
  // later calls add more tracks.
  const auto p = engine->project();
  ASSERT_EQ(p.tracks.size(), 4u);
  const model::Track& src = p.tracks[0];
  const model::Track& dup = p.tracks[1];  // right after the source
  EXPECT_EQ(copy["id"], dup.id);
  EXPECT_EQ(dup.name, "Vox copy");
  EXPECT_NE(dup.id, src.id);
  // Solo, arm and monitor are switched off on the copy, while mute, volume and sends come along.
  EXPECT_FALSE(dup.solo);
  EXPECT_FALSE(dup.armed);
  EXPECT_FALSE(dup.monitor);
  EXPECT_TRUE(dup.mute);
  EXPECT_EQ(dup.volume_db, -3.0);
  EXPECT_EQ(dup.sends, src.sends);
  ASSERT_EQ(dup.chain.size(), 2u);
  EXPECT_NE(dup.instrument->id, src.instrument->id);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_NE(dup.chain[i].id, src.chain[i].id);
    EXPECT_EQ(dup.chain[i].type, src.chain[i].type);
    EXPECT_EQ(dup.chain[i].params, src.chain[i].params);
  }
  // The key points at Bass, which was not copied, so it is kept as it is, unlike the ids of the
  // copied inserts.
  EXPECT_EQ(dup.chain[1].sidechain, src.chain[1].sidechain);
  ASSERT_EQ(dup.clips.size(), 1u);
  EXPECT_NE(dup.clips[0].id, src.clips[0].id);
  EXPECT_EQ(dup.clips[0].notes, src.clips[0].notes);
  EXPECT_EQ(dup.automation.mode, automation::Mode::latch);
  // The device key without a parameter names nothing: the edit's automation follow-up drops it
  // from both tracks, while the repointed device lane and the other key stay.
  ASSERT_EQ(dup.automation.lanes.size(), 2u);
  EXPECT_EQ(dup.automation.lanes[0].param, "fx:" + dup.chain[1].id + ":threshold_db");
  EXPECT_EQ(dup.automation.lanes[1].param, "volume_db");
  EXPECT_EQ(src.automation.lanes.size(), 2u);

  // Numbering starts at 2 once the plain copy name is taken. Copying the copy appends to its full
  // name, giving Vox copy copy, rather than counting on.
  EXPECT_EQ(ok("track_duplicate", {{"track", vox}})["name"], "Vox copy 2");
  EXPECT_EQ(ok("track_duplicate", {{"track", "Vox copy"}})["name"], "Vox copy copy");
}

TEST_F(TrackClone, DuplicateOptionsAndNames) {
  // Names are compared without regard to case, so Bass renamed to vox COPY already occupies Vox
  // copy and the duplicate gets number 2.
  ok("track_set", {{"track", "Bass"}, {"name", "vox COPY"}});
  EXPECT_EQ(ok("track_duplicate", {{"track", vox}})["name"], "Vox copy 2");
  // A blank name counts as none given and falls back to the next free numbered one. Leaving out
  // the clips does not touch the chain, and leaving out automation also puts the mode at read
  // instead of latch.
  Json bare =
      ok("track_duplicate", {{"track", vox}, {"clips", false}, {"automation", false}, {"name", "  \t"}});
  EXPECT_EQ(bare["name"], "Vox copy 3");
  EXPECT_TRUE(bare["clips"].empty());
  EXPECT_EQ(bare["chain"].size(), 2u);
  const model::Track* t = engine->project().track(bare["id"].get<std::string>());
  EXPECT_TRUE(t->automation.lanes.empty());
  EXPECT_EQ(t->automation.mode, automation::Mode::read);
  // White space beyond ASCII (no-break, ideographic) is blank too.
  EXPECT_EQ(ok("track_duplicate", {{"track", vox}, {"name", "\xC2\xA0\xE3\x80\x80 "}})["name"], "Vox copy 4");
  // Non-booleans count as true; a taken name is used as given.
  Json named = ok("track_duplicate", {{"track", vox}, {"clips", "no"}, {"name", "Verb"}});
  EXPECT_EQ(named["name"], "Verb");
  EXPECT_EQ(named["clips"].size(), 1u);
  fails("track_duplicate", Json::object(), "missing 'track'");
  fails("track_duplicate", Json::array(), "missing 'track'");
}

TEST_F(TrackClone, CopyInsertsOntoChains) {
  // The id keeps pointing at the original EQ once copies of it share the Vox chain, where the word
  // eq alone would fit more than one insert.
  const std::string eq = engine->project().tracks[0].chain[0].id;
  // The three entries all mean Bass, by name, in another case and by id, so it gets one copy. Its
  // chain was empty, hence index 0.
  Json out =
      changes("fx_copy", {{"from_target", "Vox"}, {"plugin", "eq"}, {"to_target", {"Bass", "bass", bass}}});
  ASSERT_EQ(out["copies"].size(), 1u);
  EXPECT_EQ(out["copies"][0]["target"], bass);
  EXPECT_EQ(out["copies"][0]["target_name"], "Bass");
  EXPECT_EQ(out["copies"][0]["name"], "EQ");
  EXPECT_EQ(out["copies"][0]["index"], 0);
  EXPECT_EQ(out["moved"], false);
  EXPECT_FALSE(out.contains("notes"));

  // Onto its own chain: right after the original; with an index, there.
  EXPECT_EQ(
      ok("fx_copy", {{"from_target", "Vox"}, {"plugin", eq}, {"to_target", "Vox"}})["copies"][0]["index"], 1);
  EXPECT_EQ(
      ok("fx_copy",
         {{"from_target", "Vox"}, {"plugin", eq}, {"to_target", "Vox"}, {"index", 0}})["copies"][0]["index"],
      0);
  EXPECT_EQ(ok("fx_copy", {{"from_target", "Vox"},
                           {"plugin", eq},
                           {"to_target", "MASTER"},
                           {"index", 99}})["copies"][0]["target_name"],
            "Master");

  // The compressor keyed from Bass loses its key on Bass.
  Json keyed =
      ok("fx_copy", {{"from_target", "Vox"}, {"plugin", "compressor"}, {"to_target", {"Bass", "Verb"}}});
  EXPECT_EQ(keyed["notes"],
            Json::array({"Compressor on Bass: key input dropped (it was keyed from this track)"}));
  // The last insert is the copy just added, since without an index a copy goes to the end of
  // another track's chain. Verb keeps its key, so the drop is decided per target.
  EXPECT_FALSE(engine->project().track(bass)->chain.back().sidechain.has_value());
  EXPECT_TRUE(engine->project().track(bus)->chain.back().sidechain.has_value());
}

TEST_F(TrackClone, CopyDropsAKeyThatWouldFeedBack) {
  ok("track_set", {{"track", "Bass"}, {"output", "Verb"}});
  ok("fx_add", {{"target", "Verb"}, {"type", "gate"}, {"sidechain", "Vox"}});
  // The gate is keyed from Vox, and the compressor on Vox is keyed from Bass. A gate on Bass
  // listening to Vox would close the circle Bass to Vox to Bass; on Verb the same key was
  // accepted.
  Json out = ok("fx_copy", {{"from_target", "Verb"}, {"plugin", "gate"}, {"to_target", "Bass"}});
  EXPECT_EQ(out["notes"], Json::array({"Gate on Bass: key input dropped (it would feed back)"}));
  (void)out;
}

// A loaded hosted insert hands its copies what it holds now; one not loaded, its stored text.
TEST_F(TrackClone, CopyCarriesAHostedPluginsCurrentState) {
  // The stored text holds the byte 1 and the running plugin 4 and 2, so each check can tell which
  // source a copy took.
  const std::string old_text = base64::encode(std::vector<std::uint8_t>{1});
  auto running = test::silent_plugin();
  running->state = {4, 2};
  {
    auto state = engine->lock_state();
    model::Plugin hosted;
    hosted.id = "fx_live";
    hosted.kind = model::PluginKind::external;
    hosted.type = "vst3:thing";
    hosted.name = "Thing";
    hosted.state = old_text;
    model::Plugin idle = hosted;
    idle.id = "fx_idle";
    idle.name = "Idle";
    auto& chain = state->project.tracks[0].chain;
    chain.push_back(hosted);
    chain.push_back(idle);
    // Running plugins are found in ext by insert id; with no entry for fx_idle, that insert has
    // its stored text alone to pass on.
    state->ext["fx_live"] = running;
  }
  const std::string current = base64::encode(std::vector<std::uint8_t>{4, 2});
  // A duplicate's copies hold what the plugins hold now; the originals' records are untouched.
  Json copy = ok("track_duplicate", {{"track", "Vox"}});
  {
    const model::Project project = engine->project();
    const model::Track* vox_copy = project.track(copy["id"].get<std::string>());
    ASSERT_NE(vox_copy, nullptr);
    ASSERT_EQ(vox_copy->chain.size(), 4u);
    EXPECT_EQ(vox_copy->chain[2].state, current);
    EXPECT_EQ(vox_copy->chain[3].state, old_text);
    EXPECT_EQ(project.track(vox)->chain[2].state, old_text);
  }
  // Copy has to run before move, because the move takes fx_live off Vox and a later pass would no
  // longer find it there.
  for (const bool move : {false, true}) {
    SCOPED_TRACE(move ? "move" : "copy");
    ok("fx_copy", {{"from_target", "Vox"}, {"plugin", "fx_live"}, {"to_target", "Bass"}, {"move", move}});
    EXPECT_EQ(engine->project().track(bass)->chain.back().state, current);
  }
  ok("fx_copy", {{"from_target", "Vox"}, {"plugin", "fx_idle"}, {"to_target", "Bass"}});
  EXPECT_EQ(engine->project().track(bass)->chain.back().state, old_text);
}

TEST_F(TrackClone, MoveAndErrors) {
  Json moved =
      changes("fx_copy", {{"from_target", "Vox"}, {"plugin", "eq"}, {"to_target", "Bass"}, {"move", true}});
  EXPECT_EQ(moved["moved"], true);
  // With the EQ gone the compressor is the one insert left on Vox, and it serves the cases below.
  EXPECT_EQ(engine->project().tracks[0].chain.size(), 1u);
  fails("fx_copy",
        {{"from_target", "Vox"}, {"plugin", "compressor"}, {"to_target", {"Bass", "Verb"}}, {"move", true}},
        "move=true takes exactly one to_target");
  fails("fx_copy", {{"from_target", "Vox"}, {"plugin", "compressor"}, {"to_target", "Vox"}, {"move", true}},
        "that is the chain it is already on: use fx_move to reorder");
  fails("fx_copy", {{"from_target", "Vox"}, {"plugin", "instrument"}, {"to_target", "Bass"}},
        "'Basic Synth' is the track's instrument, not an insert: use track_duplicate to copy the whole "
        "track, or "
        "track_set_instrument");
  fails("fx_copy", {{"plugin", "eq"}, {"to_target", "Bass"}}, "missing 'from_target'");
  fails("fx_copy", {{"from_target", "Vox"}, {"to_target", "Bass"}}, "missing 'plugin'");
  // Entries that are not texts are skipped, so this array ends up empty, while a bare 5 is neither
  // a text nor an array and gets the sentence for a missing argument.
  fails("fx_copy", {{"from_target", "Vox"}, {"plugin", "compressor"}, {"to_target", {1, true}}},
        "'to_target' is empty");
  fails("fx_copy", {{"from_target", "Vox"}, {"plugin", "compressor"}, {"to_target", 5}},
        "missing 'to_target': a track id/name or \"master\", or an array of them");
  fails("fx_copy", {{"from_target", "Vox"}, {"plugin", "compressor"}, {"to_target", {"Bass", "Nope"}}},
        "no track 'Nope'. Tracks: Vox (" + vox + "), Bass (" + bass + "), Verb (" + bus + ")");
  // A text index is no index.
  EXPECT_EQ(ok("fx_copy", {{"from_target", "Vox"},
                           {"plugin", "compressor"},
                           {"to_target", "Verb"},
                           {"index", "0"}})["copies"][0]["index"],
            0);
}

TEST(TrackCloneSpecs, TwoEntriesInOrder) {
  const auto specs = commands::specs_of(commands::track_clone::command_list());
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0].name, "track_duplicate");
  EXPECT_EQ(specs[1].name, "fx_copy");
  EXPECT_EQ(specs[0].schema["required"], Json::array({"track"}));
  EXPECT_EQ(specs[1].schema["required"], Json::array({"from_target", "plugin", "to_target"}));
  EXPECT_EQ(specs[1].schema["additionalProperties"], false);
  // to_target takes a text or an array of them, so its schema declares no single type.
  EXPECT_FALSE(specs[1].schema["properties"]["to_target"].contains("type"));
}

}  // namespace
}  // namespace edits_test
