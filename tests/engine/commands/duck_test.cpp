// duck: a compressor keyed from one track that turns another down, added once and retuned.

#include <gtest/gtest.h>

#include "tests/engine/commands/edits_fixture.h"

namespace edits_test {
namespace {

struct Duck : Edits {
  // Ids of the two tracks, so that a test can address a track by id as well as by name.
  std::string music, vocals;
  void SetUp() override {
    music = add_track("audio", "Music");
    vocals = add_track("audio", "Vocals");
  }
  // A copy: the project comes back as a snapshot.
  model::Plugin device(std::size_t at) { return engine->project().track(music)->chain.at(at); }
};

TEST_F(Duck, AddsOneKeyedCompressorAndRetunesItAfterwards) {
  const Json added = changes("duck", {{"target", "Music"}, {"source", "Vocals"}});
  EXPECT_EQ(added["created"], true);
  EXPECT_EQ(added["name"], "Ducker");
  // The call gave only target and source, so 6, 5 and 150 are the defaults.
  EXPECT_EQ(added["depth_db"], 6);
  EXPECT_EQ(added["attack_ms"], 5);
  EXPECT_EQ(added["release_ms"], 150);
  EXPECT_EQ(added["sidechain"], (Json{{"source", vocals}, {"source_name", "Vocals"}, {"post_fader", false}}));
  // Asserted rather than expected, because device(0) throws on an empty chain.
  ASSERT_EQ(engine->project().track(music)->chain.size(), 1u);
  const model::Plugin comp = device(0);
  EXPECT_EQ(comp.id, added["plugin"]);
  // rfind with position 0 matches only at the start, which makes this a prefix test.
  EXPECT_EQ(comp.id.rfind("fx_", 0), 0u);
  EXPECT_EQ(comp.type, "compressor");
  EXPECT_EQ(comp.params.at("threshold_db"), -40);
  EXPECT_EQ(comp.params.at("ratio"), 10);
  EXPECT_EQ(comp.params.at("knee_db"), 0);
  EXPECT_EQ(comp.params.at("key_hpf_hz"), 20);  // the rest at the registry's defaults

  // Names the same pair differently, the target by id and the source in lower case, and must still
  // find the first device instead of adding a second.
  const Json retuned =
      changes("duck", {{"target", music}, {"source", "vocals"}, {"depth_db", 12}, {"post_fader", true}});
  EXPECT_EQ(retuned["created"], false);
  EXPECT_EQ(retuned["plugin"], added["plugin"]);
  EXPECT_EQ(retuned["depth_db"], 12);
  EXPECT_EQ(retuned["release_ms"], 150);
  EXPECT_EQ(retuned["sidechain"]["post_fader"], true);
  // Without depth_db or post_fader the range and the key's place stay.
  const Json again = ok("duck", {{"target", "Music"}, {"source", "Vocals"}, {"release_ms", 300}});
  // 12 differs from the default of 6, so this proves the depth was kept and not reset.
  EXPECT_EQ(again["depth_db"], 12);
  EXPECT_EQ(again["sidechain"]["post_fader"], true);
  EXPECT_EQ(engine->project().track(music)->chain.size(), 1u);
}

TEST_F(Duck, DepthIsHeldBetweenOneAnd40AndTheMasterCanBeDucked) {
  EXPECT_EQ(ok("duck", {{"target", "Music"}, {"source", "Vocals"}, {"depth_db", 0}})["depth_db"], 1);
  EXPECT_EQ(ok("duck", {{"target", "Music"}, {"source", "Vocals"}, {"depth_db", 60}})["depth_db"], 40);
  // A text is no depth, so the device keeps the 40 set by the call before; the order of these
  // calls matters.
  EXPECT_EQ(ok("duck", {{"target", "Music"}, {"source", "Vocals"}, {"depth_db", "deep"}})["depth_db"], 40);
  const Json master = ok("duck", {{"target", "master"}, {"source", "Vocals"}});
  // The master's chain lies outside the track list, so it is read from the project directly.
  EXPECT_EQ(engine->project().master.chain.back().id, master["plugin"]);
}

TEST_F(Duck, RefusesWhatCannotBeKeyed) {
  fails("duck", {{"source", "Vocals"}}, "missing 'target' (what gets turned down)");
  // A source of the wrong type is reported just like an absent one.
  fails("duck", {{"target", "Music"}, {"source", 3}}, "missing 'source' (what it makes room for)");
  // The master is recognised in capitals too, and is refused only as a source.
  fails("duck", {{"target", "Music"}, {"source", "MASTER"}},
        "the master cannot be a key source — key from a track or a bus");
  fails(
      "duck", {{"target", "Music"}, {"source", "Music"}},
      "'Music' is the track the plugin is on — without a sidechain it already listens to its own input. Pick "
      "another track or bus, or \"none\".");
}

// A single undo must empty the chain, so adding the device, its settings and its key has to be one
// step.
TEST_F(Duck, UndoTakesTheDuckerAway) {
  changes("duck", {{"target", "Music"}, {"source", "Vocals"}});
  undo();
  EXPECT_TRUE(engine->project().track(music)->chain.empty());
}

}  // namespace
}  // namespace edits_test
