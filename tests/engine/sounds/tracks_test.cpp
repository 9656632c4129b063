// track_create, sound_add, effect chains and fx_replace through Engine::command.

#include "engine/sounds/tracks.h"

#include <limits>

#include "engine/commands/track_ref.h"
#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/state.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/model/project.h"
#include "engine/sounds/catalog.h"
#include "engine/sounds/instruments.h"
#include "tests/engine/dsp/breaker/kit_fixture.h"
#include "tests/engine/sounds/fixture.h"

namespace soundtest {
namespace {

using TrackCreate = SoundTest;

TEST_F(TrackCreate, EveryTypeMakesAReadyTrackInOneUndoStep) {
  const json bus1 = ok("track_create", {{"type", "bus"}});
  const json bus2 = ok("track_create", {{"type", "bus"}});
  EXPECT_EQ(bus1["name"], "Bus 1");
  EXPECT_EQ(bus2["name"], "Bus 2");
  EXPECT_EQ(bus1["kind"], "bus");

  const json audio1 = ok("track_create", {{"type", "audio"}});
  EXPECT_EQ(audio1["name"], "Audio 1");
  EXPECT_EQ(audio1["input"], json::array({0}));
  EXPECT_EQ(audio1["clip"], nullptr);

  const std::size_t before = undo_depth();
  const json keys = ok("track_create", {{"type", "instrument"}});
  EXPECT_EQ(undo_depth(), before + 1);
  EXPECT_EQ(keys["id"], keys["track"]);
  EXPECT_EQ(keys["name"], "Electric Piano");
  EXPECT_EQ(keys["instrument"], "Tide");

  const json drums = ok("track_create", {{"type", "drums"}});
  EXPECT_EQ(undo_depth(), before + 2);
  EXPECT_EQ(drums["kind"], "instrument");
  EXPECT_EQ(drums["name"], "Drums");
  EXPECT_EQ(drums["instrument"], "Drum Kit");
  ASSERT_TRUE(drums["clip"].is_string());
  const model::Project p = project();
  const model::Track* t = p.track(drums["id"].get<std::string>());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->clips.size(), 1u);
  EXPECT_EQ(t->clips[0].name, "Beat");
  EXPECT_NEAR(t->clips[0].length, 8.0, 1e-9);  // 4 bars at 120 bpm
  EXPECT_EQ(t->clips[0].notes.size(), 4u * (3 + 2 + 8));

  // One undo takes the drum track with its beat away.
  ok("undo");
  EXPECT_EQ(project().track(drums["id"].get<std::string>()), nullptr);
}

TEST_F(TrackCreate, NamesPatternsStartAndArming) {
  ok("track_create", {{"type", "instrument"}, {"name", "lead"}});
  EXPECT_EQ(ok("track_create", {{"type", "instrument"}, {"name", "Lead"}, {"sound", "Soft Keys"}})["name"],
            "Lead 2");
  EXPECT_EQ(ok("track_create", {{"type", "drums"}, {"pattern", "none"}})["name"], "Drums");
  const json second = ok("track_create", {{"type", "drums"}, {"pattern", "NONE"}});
  EXPECT_EQ(second["name"], "Drums 2");
  EXPECT_EQ(second["clip"], nullptr);
  // A bus given an existing name keeps it.
  EXPECT_EQ(ok("track_create", {{"type", "bus"}, {"name", "Drums"}})["name"], "Drums");

  const json four = ok("track_create", {{"type", "drums"}, {"pattern", "four"}, {"start", -3}});
  const json empty = ok("track_create", {{"type", "drums"}, {"pattern", ""}, {"start", 2}});
  const model::Project p = project();
  const model::Clip& c4 = p.track(four["id"].get<std::string>())->clips.at(0);
  EXPECT_EQ(c4.start, 0.0);
  // Four on the Floor: four kicks a bar, velocity 122.
  EXPECT_EQ(
      std::count_if(c4.notes.begin(), c4.notes.end(), [](const model::Note& n) { return n.pitch == 36; }),
      16);
  const model::Clip& cb = p.track(empty["id"].get<std::string>())->clips.at(0);
  EXPECT_EQ(cb.start, 2.0);
  EXPECT_EQ(
      std::count_if(cb.notes.begin(), cb.notes.end(), [](const model::Note& n) { return n.pitch == 38; }), 8);

  // From a kit the instrument track is named Drums; kit Deep is the drum kit with kit 1.
  const json kit = ok("track_create", {{"type", "instrument"}, {"sound", "kit:Deep"}});
  EXPECT_EQ(kit["name"], "Drums 5");  // the bus "Drums" and the drum tracks before it count
  EXPECT_EQ(kit["instrument"], "Deep Kit");
  const model::Project p2 = project();
  const model::Plugin& dev = *p2.track(kit["id"].get<std::string>())->instrument;
  EXPECT_EQ(dev.type, "drums");
  EXPECT_EQ(dev.params.at("kit"), 1.0);

  // Arming a new track disarms the others; arming a bus leaves none armed.
  const json armed = ok("track_create", {{"type", "audio"}, {"arm", true}});
  EXPECT_EQ(armed["armed"], true);
  const json tide = ok("track_create", {{"type", "instrument"}, {"arm", true}, {"sound", "Warm Pad"}});
  EXPECT_EQ(tide["armed"], true);
  EXPECT_EQ(tide["id"], tide["track"]);
  for (const model::Track& t : project().tracks) EXPECT_EQ(t.armed, t.id == tide["id"]) << t.name;
  ok("track_create", {{"type", "bus"}, {"arm", true}});
  for (const model::Track& t : project().tracks) EXPECT_FALSE(t.armed) << t.name;
}

TEST_F(TrackCreate, DrumTracksPlayAnInstalledKitElseTheSynthesizedOne) {
  // No kit installed: the synthesized kit plays and the starter kit starts installing.
  const json synth = ok("track_create", {{"type", "drums"}, {"pattern", "none"}});
  EXPECT_EQ(synth["instrument"], "Drum Kit");
  EXPECT_TRUE(dsp::breaker::library::status_of("boom-room").has_value());
  // With a kit installed, drum tracks (and patterns without a track) get Breaker playing it.
  breaker_test::write_test_kit(dir / "library" / "Kits" / "test-kit");
  const json sampled = ok("track_create", {{"type", "drums"}});
  const json pattern = ok("sound_add", {{"id", "pattern:Shuffle"}});
  const model::Project p = project();
  for (const json* made : {&sampled, &pattern}) {
    const model::Track* t = p.track((*made)["track"].get<std::string>());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->instrument->type, "breaker");
    EXPECT_EQ(dsp::breaker::state::State::parse(t->instrument->state).kit_id, "test-kit");
    ASSERT_EQ(t->clips.size(), 1u);
    EXPECT_EQ(t->clips[0].name, "Beat");
  }
  // A kit item still decides the instrument.
  EXPECT_EQ(ok("track_create", {{"type", "drums"}, {"sound", "kit:Dusty"}})["instrument"], "Dusty Kit");
}

TEST_F(TrackCreate, BadInputChangesNothing) {
  const std::string before = project().name;
  const std::size_t depth = undo_depth();
  struct Case {
    json args;
    std::string message;
  };
  const Case cases[] = {
      {json::object(), "missing 'type' (audio, instrument, drums, bus)"},
      {{{"type", "Drums"}}, "unknown track type 'Drums' — audio, instrument, drums or bus"},
      {{{"type", "drums"}, {"pattern", "polka"}},
       "no pattern 'polka'. Patterns: Backbeat, Four on the Floor, Boom Bap, Half-Time, Trap Hats, Shuffle, "
       "Breakbeat, Ballad"},
      {{{"type", "instrument"}, {"sound", "fx:compressor"}}, "'Compressor' is not an instrument"},
      {{{"type", "instrument"}, {"sound", "inst:nothing-like-this"}},
       "no sound 'inst:nothing-like-this' in the library — sound_list shows what there is (try a query like "
       "\"pad\", \"vocal\", \"kit\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("track_create", c.args), c.message) << c.args.dump();
  EXPECT_TRUE(project().tracks.empty());
  EXPECT_EQ(undo_depth(), depth);
}

using SoundAdd = SoundTest;

TEST_F(SoundAdd, EachKindTakesItsRoute) {
  // A Tide preset without a track: one new instrument track, patched.
  const std::size_t depth = undo_depth();
  const json tide = ok("sound_add", {{"id", "Warm Pad"}});
  EXPECT_EQ(undo_depth(), depth + 1);
  EXPECT_EQ(tide["created_track"], true);
  EXPECT_EQ(tide["instrument"], "Tide");
  EXPECT_EQ(tide["name"], "Warm Pad");

  // A Basic Synth preset on an existing instrument track replaces its instrument.
  const json synth = ok("sound_add", {{"id", "preset:synth:Sub Bass"}, {"track", "Warm Pad"}});
  EXPECT_EQ(synth["created_track"], false);
  const model::Project p = project();
  const model::Plugin& inst = *p.track(tide["track"].get<std::string>())->instrument;
  EXPECT_EQ(inst.type, "synth");
  EXPECT_EQ(inst.state, std::optional<std::string>("preset:Sub Bass"));
  EXPECT_EQ(inst.params.at("cutoff"), 900.0);

  // A pattern makes a drum track; bars 0 gives 1 bar, 100 and more (even without end) give 64,
  // 2.9 gives 2, a negative count 1.
  const struct {
    double bars;
    double seconds;
  } bars_cases[] = {{0, 2}, {100, 128}, {std::numeric_limits<double>::infinity(), 128}, {2.9, 4}, {-3, 2}};
  for (const auto& c : bars_cases) {
    const json r = ok("sound_add", {{"id", "pattern:Boom Bap"}, {"bars", c.bars}});
    const model::Project now = project();
    const model::Clip& clip = now.track(r["track"].get<std::string>())->clips.at(0);
    EXPECT_NEAR(clip.length, c.seconds, 1e-9) << c.bars;
  }

  // Effects need a track; "MASTER" reaches the master chain.
  EXPECT_EQ(err("sound_add", {{"id", "fx:compressor"}}),
            "'Compressor' is an effect — say which track it goes on (or \"master\")");
  const json master = ok("sound_add", {{"id", "Master Chain"}, {"track", "MASTER"}});
  EXPECT_EQ(master["track"], "master");
  EXPECT_EQ(master["plugins"].size(), 4u);
  EXPECT_EQ(project().master.chain.size(), 4u);
}

TEST_F(SoundAdd, AudioFileMakesAnAudioTrack) {
  write_tone(dir / "loops" / "hit.wav", 0.3);
  const json r = ok("sound_add", {{"id", "file:" + (dir / "loops" / "hit.wav").string()}, {"start", -2}});
  EXPECT_EQ(r["created_track"], true);
  EXPECT_EQ(r["stretched"], false);  // 0.3 s is not fitted to the tempo
  const model::Project p = project();
  const model::Track* t = p.track(r["track"].get<std::string>());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, model::TrackKind::audio);
  EXPECT_EQ(t->name, "hit");
  ASSERT_EQ(t->clips.size(), 1u);
  EXPECT_EQ(t->clips[0].start, 0.0);
  EXPECT_NEAR(t->clips[0].length, 0.3, 1e-3);
  // fit "none" returns the adder's answer as it is.
  const json plain =
      ok("sound_add", {{"id", (dir / "loops" / "hit.wav").string()}, {"fit", "none"}, {"track", t->id}});
  EXPECT_FALSE(plain.contains("stretched"));
  // Audio does not go on an instrument track.
  ok("track_create", {{"type", "instrument"}, {"name", "Keys"}, {"sound", "Soft Keys"}});
  EXPECT_EQ(err("sound_add", {{"id", (dir / "loops" / "hit.wav").string()}, {"track", "Keys"}}),
            "audio files go on audio tracks — leave `track` out and a new one is made");
}

TEST_F(SoundAdd, TempoFitByLength) {
  write_tone(dir / "a" / "five.wav", 4.1);
  write_tone(dir / "a" / "long.wav", 46);
  write_tone(dir / "a" / "hit.wav", 0.3);
  // Above 0.4 s and up to 45 s the clip is fitted to the tempo: 4.1 s at 120 bpm is 8 beats.
  const json five = ok("sound_add", {{"id", (dir / "a" / "five.wav").string()}});
  EXPECT_EQ(five["stretched"], true) << five.dump();
  EXPECT_EQ(five["stretch"]["fit"]["beats"], 8.0) << five.dump();
  EXPECT_FALSE(five.contains("note"));
  // Longer and shorter files are placed as recorded.
  EXPECT_EQ(ok("sound_add", {{"id", (dir / "a" / "long.wav").string()}})["stretched"], false);
  EXPECT_EQ(ok("sound_add", {{"id", (dir / "a" / "hit.wav").string()}})["stretched"], false);
  // "tempo" fits any length.
  const json forced = ok("sound_add", {{"id", (dir / "a" / "hit.wav").string()}, {"fit", "tempo"}});
  EXPECT_EQ(forced["stretched"], true) << forced.dump();
  // Each placement is one undo step: the clip, its track and its stretch go together.
  const std::size_t tracks = project().tracks.size();
  ok("undo");
  EXPECT_EQ(project().tracks.size(), tracks - 1);
  ok("undo");
  ok("undo");
  ok("undo");
  EXPECT_TRUE(project().tracks.empty());
}

TEST_F(SoundAdd, ErrorsAndUnknownKinds) {
  EXPECT_EQ(err("sound_add", {{"id", 5}}), "missing 'id'");
  ok("track_create", {{"type", "audio"}, {"name", "Vox"}});
  EXPECT_EQ(err("sound_add", {{"id", "kit:Studio"}, {"track", "Vox"}}),
            "'Vox' is not an instrument track — leave `track` out and a new one is made");
  EXPECT_EQ(err("sound_add", {{"id", "pattern:Backbeat"}, {"track", "Vox"}}),
            "patterns go on instrument tracks — leave `track` out and a drum track is made");
  // The Chop presets are no catalogue entries.
  EXPECT_EQ(
      err("sound_add", {{"id", "fxpreset:chop:Stutter Chops"}, {"track", "Vox"}}),
      "no sound 'fxpreset:chop:Stutter Chops' in the library — sound_list shows what there is (try a query "
      "like \"pad\", \"vocal\", \"kit\")");
  EXPECT_EQ(project().tracks.size(), 1u);
  EXPECT_TRUE(project().tracks[0].chain.empty());
}

// The placement edits called directly: the drum instrument's track name is made free against
// names in any case, and a failed placement takes back the track it made in the same edit.
TEST_F(SoundAdd, PlacementNamesAndFailuresPutTheProjectBack) {
  ok("track_create", {{"type", "audio"}, {"name", "drums"}});
  auto drums = sounds::find(*engine, "inst:drums");
  ASSERT_TRUE(drums.ok()) << drums.error();
  const auto placed = sounds::add_instrument(*engine, *drums, std::nullopt, std::nullopt);
  ASSERT_TRUE(placed.ok()) << placed.error();
  EXPECT_EQ(placed.value()["created_track"], true);
  EXPECT_EQ(project().track(placed.value()["track"].get<std::string>())->name, "Drums 2");

  const std::size_t tracks = project().tracks.size();
  const std::size_t depth = undo_depth();
  const auto missing = sounds::add_audio(*engine, std::nullopt, std::nullopt, "asset:gone", "Loop", 0);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "that audio is no longer in the project");
  EXPECT_EQ(project().tracks.size(), tracks);
  EXPECT_EQ(undo_depth(), depth);

  // A file reference is imported; the clip is as long as the file.
  write_tone(dir / "takes" / "half.wav", 0.5);
  const auto file = sounds::add_audio(*engine, std::nullopt, std::string("Take"),
                                      "file:" + (dir / "takes" / "half.wav").string(), "half", 1.5);
  ASSERT_TRUE(file.ok()) << file.error();
  const model::Project p = project();
  const model::Track* t = p.track(file.value()["track"].get<std::string>());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "Take");
  ASSERT_EQ(t->clips.size(), 1u);
  EXPECT_EQ(t->clips[0].start, 1.5);
  EXPECT_NEAR(t->clips[0].length, 0.5, 1e-3);
  EXPECT_EQ(file.value()["clip"], t->clips[0].id);
}

using Chains = SoundTest;

TEST_F(Chains, VocalChainAppendsAfterExistingInserts) {
  const std::string id = ok("track_create", {{"type", "audio"}, {"name", "Vox"}})["id"];
  ok("fx_add", {{"target", "Vox"}, {"type", "utility"}});
  ok("fx_add", {{"target", "Vox"}, {"type", "gate"}});
  const json r = ok("sound_add", {{"id", "Vocal Chain"}, {"track", "Vox"}});
  const model::Project p = project();
  const auto& chain = p.track(id)->chain;
  ASSERT_EQ(chain.size(), 7u);
  const std::vector<std::string> types = {"utility", "gate",  "eq",    "compressor",
                                          "deesser", "delay", "reverb"};
  const std::vector<std::string> names = {"Vocal Clarity", "Vocal Leveler", "De-esser", "Rap vocal - slap",
                                          "R&B vocal - lush plate"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(chain[i].type, types[i]);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(chain[i + 2].name, names[i]);
  EXPECT_EQ(r["plugin"], chain.back().id);
  EXPECT_EQ(chain[2].params.at("b3_freq"), 4000.0);
  // Twice appends twice.
  ok("sound_add", {{"id", "chain:Vocal Chain"}, {"track", "Vox"}});
  EXPECT_EQ(project().track(id)->chain.size(), 12u);
}

// The effect route called directly, with ids the catalogue never hands out: an unknown target
// is reported before an unknown item, an instrument preset is refused, and nothing is left.
TEST_F(Chains, RefusedItemsAndTargetsLeaveTheProjectAsItWas) {
  ok("track_create", {{"type", "audio"}, {"name", "Vox"}});
  ok("fx_add", {{"target", "Vox"}, {"type", "gate"}});
  const std::string no_track = commands::resolve_track(project(), "Nowhere").error();
  const std::string no_type = engine::builtin_plugin(*engine->lock_state(), "").error();
  struct Case {
    const char* target;
    const char* id;
    const char* kind;
    std::string error;
  };
  const Case cases[] = {
      {"Vox", "fxpreset:chop:Stutter Chops", "effect_preset", "'Chop' is an instrument"},
      {"Vox", "fxpreset:eq:Nope", "effect_preset", "unknown preset"},
      {"Vox", "chain:Nope", "chain", "unknown chain"},
      {"Nowhere", "fxpreset:eq:Nope", "effect_preset", no_track},
      {"Nowhere", "chain:Nope", "chain", no_track},
      {"Vox", "compressor", "effect", no_type},  // no colon: an empty type
  };
  const model::Project before = project();
  const std::size_t depth = undo_depth();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.id);
    const auto r = sounds::add_chain(*engine, c.target, c.id, "x", c.kind);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(project() == before);
    EXPECT_EQ(undo_depth(), depth);
  }
}

TEST_F(Chains, FxReplaceKeepsThePlace) {
  const std::string id = ok("track_create", {{"type", "audio"}, {"name", "Gtr"}})["id"];
  ok("fx_add", {{"target", "Gtr"}, {"type", "utility"}});
  ok("fx_add", {{"target", "Gtr"}, {"type", "gate"}});
  ok("fx_add", {{"target", "Gtr"}, {"type", "compressor"}});
  const json r = ok("fx_replace", {{"target", "Gtr"},
                                   {"plugin", "compressor"},
                                   {"with", "vocal clarity"},
                                   {"params", {{"b1_freq", 120}, {"junk", "x"}}}});
  EXPECT_EQ(r["index"], 2);
  EXPECT_EQ(r["replaced"], "Compressor");
  EXPECT_EQ(r["name"], "Vocal Clarity");
  const model::Project p = project();
  const auto& chain = p.track(id)->chain;
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[2].type, "eq");
  EXPECT_EQ(chain[2].params.at("b1_freq"), 120.0);
  EXPECT_EQ(chain[2].params.at("b3_freq"), 4000.0);
  EXPECT_EQ(ok("fx_replace", {{"target", "Gtr"}, {"plugin", "gate"}, {"with", "fx:delay"}})["type"], "delay");
  // The lower-cased preset id selects nothing (and is no device type either).
  EXPECT_FALSE(
      engine
          ->command("fx_replace",
                    {{"target", "Gtr"}, {"plugin", "utility"}, {"with", "fxpreset:eq:vocal clarity"}})
          .ok());
  EXPECT_EQ(err("fx_replace", {{"target", "Gtr"}, {"plugin", "utility"}, {"with", "synth"}}),
            "'Basic Synth' is an instrument — use track_set_instrument");
  // A device that is not there is reported on the track as the caller named it.
  EXPECT_TRUE(err("fx_replace", {{"target", "Gtr"}, {"plugin", "zzz"}, {"with", "delay"}})
                  .starts_with("no plugin 'zzz' on Gtr. There: "));
  EXPECT_EQ(err("fx_replace", {{"target", "Nobody"}, {"plugin", "zzz"}, {"with", "delay"}}),
            commands::resolve_track(project(), "Nobody").error());
  ok("fx_add", {{"target", "master"}, {"type", "gate"}});
  EXPECT_EQ(ok("fx_replace", {{"target", "MASTER"}, {"plugin", "gate"}, {"with", "delay"}})["track"],
            "master");
  EXPECT_EQ(err("fx_replace", {{"plugin", "x"}}), "missing 'target'");
  EXPECT_EQ(err("fx_replace", {{"target", "Gtr"}, {"with", "x"}}), "missing 'plugin'");
  EXPECT_EQ(err("fx_replace", {{"target", "Gtr"}, {"plugin", "x"}}), "missing 'with'");
  const std::string keys = ok("track_create", {{"type", "instrument"}, {"sound", "Soft Keys"}})["id"];
  EXPECT_EQ(err("fx_replace", {{"target", keys}, {"plugin", "instrument"}, {"with", "delay"}}),
            "'Basic Synth' is the track's instrument, not an insert — use track_set_instrument");
}

}  // namespace
}  // namespace soundtest
