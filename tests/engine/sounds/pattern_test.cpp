// Step patterns: rendering into notes, reading back, pitches, and the pattern commands.

#include "engine/sounds/pattern.h"

#include "engine/commands/note_arg.h"
#include "engine/dsp/breaker/fixture.h"
#include "engine/dsp/breaker/library/kits.h"
#include "engine/model/project.h"
#include "tests/engine/sounds/fixture.h"

namespace soundtest {
namespace {

namespace pat = sounds::pattern;

// Looks a built-in preset up by exact name and returns a reference into the table. A misspelt or
// renamed preset throws, so the calling test fails there instead of running on an empty pattern.
const pat::Preset& preset(std::string_view name) {
  for (const pat::Preset& p : pat::PRESETS) {
    if (p.name == name) return p;
  }
  throw std::runtime_error("no preset");
}

// Sixteen steps of 0.25 beats make one 4-beat bar, so asking for 16 beats repeats the pattern four
// times. The totals follow from that: 3 kicks, 2 snares and 8 hats a bar give 12, 8 and 32.
TEST(Pattern, BackbeatOnFourBars) {
  const pat::Pattern p = pat::Pattern::from_preset(preset("Backbeat"));
  EXPECT_EQ(p.steps, 16u);
  const auto notes = p.notes(16);
  int kicks = 0, snares = 0, hats = 0;
  for (const model::Note& n : notes) {
    EXPECT_DOUBLE_EQ(n.length, 0.24);
    // Folds every bar onto the first, so a note at beat 10.5 is checked as 2.5.
    const double in_bar = std::fmod(n.start, 4.0);
    if (n.pitch == 36) {
      ++kicks;
      // The downbeat kick is an accent (122); the kicks at 2 and 2.5 are plain hits (100).
      EXPECT_EQ(n.velocity, in_bar == 0 ? 122 : 100);
      EXPECT_TRUE(in_bar == 0 || in_bar == 2 || in_bar == 2.5) << in_bar;
    } else if (n.pitch == 38) {
      ++snares;
      EXPECT_EQ(n.velocity, 122);
    } else if (n.pitch == 42) {
      ++hats;
    }
  }
  EXPECT_EQ(kicks, 12);
  EXPECT_EQ(snares, 8);
  EXPECT_EQ(hats, 32);
  // Notes come out ordered by start and, for equal starts, by pitch. Drums struck together
  // therefore have a fixed order, and code that indexes into the result can rely on it.
  EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(), [](const model::Note& a, const model::Note& b) {
    return a.start < b.start || (a.start == b.start && a.pitch < b.pitch);
  }));
}

TEST(Pattern, SwingPartialStepsAndSkippedLanes) {
  // Boom Bap (62) moves odd steps by 0.06 beats: its ghost hat at step 3 starts at 0.81.
  const auto boom = pat::Pattern::from_preset(preset("Boom Bap")).notes(4);
  // Velocity 58 is what an `o` step renders to, against 100 for `x` and 122 for `X`, so it picks
  // out the ghost hat without knowing its index.
  const auto ghost =
      std::find_if(boom.begin(), boom.end(), [](const model::Note& n) { return n.velocity == 58; });
  ASSERT_NE(ghost, boom.end());
  EXPECT_DOUBLE_EQ(ghost->start, 0.81);
  // Shuffle (66) moves odd steps by 0.08.
  const auto shuffle = pat::Pattern::from_preset(preset("Shuffle")).notes(4);
  // Step 3 again: 0.75 + 0.08 = 0.83.
  EXPECT_TRUE(
      std::any_of(shuffle.begin(), shuffle.end(), [](const model::Note& n) { return n.start == 0.83; }));
  EXPECT_EQ(pat::Pattern::from_preset(preset("Trap Hats")).steps, 32u);
  // A partial last step is played and cut at the clip end.
  pat::Pattern one;
  one.lanes = {pat::Lane{36, {100}, 1.0}};
  one.steps = 1;
  // The one-step pattern repeats every 0.25 beats, so 0.26 beats hold a full step at 0 and a
  // second one at 0.25 with only 0.01 left to sound.
  const auto cut = one.notes(0.26);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_DOUBLE_EQ(cut[1].length, 0.01);
  // Swing below 50 is straight; above 75 is 75.
  one.lanes[0].steps = {100};
  one.swing = 40;
  // The second note is a repeat of the pattern's only step, yet it counts as odd in the 90 case
  // below: swing goes by the step's position in the clip, not within the pattern.
  EXPECT_DOUBLE_EQ(one.notes(0.5)[1].start, 0.25);
  one.swing = 90;
  // Held to 75, the delay is 0.25 * 0.5 = 0.125, which gives 0.375. An unclamped 90 would have
  // given 0.45.
  EXPECT_DOUBLE_EQ(one.notes(0.5)[1].start, 0.375);
  // A lane that is no drum pad is dropped, but its text still counts for the length.
  static constexpr pat::PresetLane lanes[] = {{"kick", "x..."}, {"laser", "x.......x......."}};
  const pat::Preset odd{"Odd", "", "", lanes, 50};
  const pat::Pattern p = pat::Pattern::from_preset(odd);
  EXPECT_EQ(p.lanes.size(), 1u);
  EXPECT_EQ(p.steps, 16u);
}

// Octaves are numbered so that C4 is 60 and C-1 is 0. Values too high are treated by type: the
// number 200 and the name G#9 (which works out at 128) are clamped to 127, while the digit string
// "300" is refused. Negative numbers and floats, even a whole one like 61.0, give no pitch.
TEST(Pattern, ParsePitch) {
  struct Case {
    json value;
    std::optional<int> pitch;
  };
  const Case cases[] = {
      {"c4", 60},           {" 60 ", 60},         {"300", std::nullopt}, {"G#9", 127},
      {"H2", std::nullopt}, {"C#", std::nullopt}, {61.0, std::nullopt},  {200, 127},
      {"C-1", 0},           {"A0", 21},           {"Bb2", 46},           {"+12", 12},
      {"-", std::nullopt},  {-3, std::nullopt},   {"C+4", std::nullopt}, {"C-", std::nullopt}};
  for (const Case& c : cases) {
    const auto got = commands::parse_pitch(c.value);
    // Converts to a plain optional int so that it compares with the table, and prints the input
    // JSON on failure because the rows have no names.
    EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, c.pitch) << c.value.dump();
  }
}

// `read` is the inverse of `notes`: it has to recover the swing and the shortest repeating length
// from bare notes. Here 16 beats hold 64 grid steps, which reduce to the 16 that repeat.
TEST(Pattern, ReadBack) {
  const pat::Pattern boom = pat::Pattern::from_preset(preset("Boom Bap"));
  auto notes = boom.notes(16);
  pat::Read r = pat::read(notes, std::nullopt, 16, 0.25, 4);
  EXPECT_EQ(r.pattern.swing, 62);
  EXPECT_EQ(r.pattern.steps, 16u);
  EXPECT_TRUE(r.exact);
  // Moving a single note off the swung grid is enough to clear `exact`, since rendering the
  // pattern again would no longer give these notes.
  notes[2].start += 0.025;  // a tenth of a step
  EXPECT_FALSE(pat::read(notes, std::nullopt, 16, 0.25, 4).exact);
  // Odd steps half a step late read as swing 75; a quarter step late as 63.
  std::vector<model::Note> late;
  for (int j = 0; j < 16; ++j) late.push_back({42, 100, j * 0.25 + (j % 2 ? 0.125 : 0), 0.1, {}});
  // The same formula backwards: 50 + 100 * 0.125 / 0.5 = 75. In the second case 0.0625 gives 62.5,
  // reported as 63.
  EXPECT_EQ(pat::read(late, std::nullopt, 4, 0.25, 4).pattern.swing, 75);
  for (int j = 1; j < 16; j += 2) late[j].start = j * 0.25 + 0.0625;
  EXPECT_EQ(pat::read(late, std::nullopt, 4, 0.25, 4).pattern.swing, 63);
}

using PatternCommands = SoundTest;

// Runs one drum track through create, read, merge, replace and add. The steps depend on each
// other: the swing of 62 checked after each rewrite comes from the preset the track was created
// with.
TEST_F(PatternCommands, WriteReadAndRewrite) {
  const std::string drums = ok("track_create", {{"type", "drums"}, {"pattern", "Boom Bap"}})["id"];
  const json got = ok("pattern_get", {{"track", drums}});
  EXPECT_EQ(got["swing"], 62);
  EXPECT_EQ(got["length"], 16);
  EXPECT_EQ(got["exact"], true);
  EXPECT_EQ(got["drum_kit"], true);
  EXPECT_EQ(got["bars"], 4);
  ASSERT_EQ(got["lanes"].size(), 3u);
  EXPECT_EQ(got["lanes"][0]["sound"], "kick");
  EXPECT_EQ(got["lanes"][0]["text"], "X......x..X.....");
  // The `o` at step 3 is the ghost hat that renders at beat 0.81.
  EXPECT_EQ(got["lanes"][2]["text"], "x.xox.x.x.xox.x.");

  // Rewrite the kick only, keeping the others and the clip's swing.
  const std::string clip = got["clip"];
  // The sound name is matched without regard to case, and `|` is only a visual divider, so this
  // lane has 8 steps, not 9.
  const json set =
      ok("pattern_set",
         {{"clip", clip}, {"merge", true}, {"lanes", {{{"sound", "Kick"}, {"steps", "x..x|x..."}}}}});
  EXPECT_EQ(set["swing"], 62);
  EXPECT_EQ(set["length_steps"], 16);
  EXPECT_EQ(set["clip"], clip);
  const json after = ok("pattern_get", {{"clip", clip}});
  // The 8-step lane is repeated to fill the 16 steps set by the lanes that were kept.
  EXPECT_EQ(after["lanes"][0]["text"], "x..xx...x..xx...");
  EXPECT_EQ(after["lanes"].size(), 3u);
  // Without merge only the lanes given stay; writing at the same start rewrites that clip, which
  // keeps its swing.
  EXPECT_EQ(ok("pattern_set", {{"track", drums},
                               {"start", 0.0005},
                               {"lanes", {{{"pitch", 36}, {"steps", {127, 200, -5, true, "x"}}}}}})["swing"],
            62);
  const model::Project p = project();
  const model::Track* t = p.track(drums);
  ASSERT_EQ(t->clips.size(), 1u);
  const json only = ok("pattern_get", {{"track", drums}});
  ASSERT_EQ(only["lanes"].size(), 1u);
  EXPECT_EQ(only["lanes"][0]["steps"][0], 127);
  // An array entry of 200 is clamped to 127, and `true` stands for a plain hit of 100.
  EXPECT_EQ(only["lanes"][0]["steps"][1], 127);
  EXPECT_EQ(only["lanes"][0]["steps"][3], 100);
  // A new clip elsewhere with bars; a 24-step lane in 1/16 makes a 32-step pattern.
  const json fresh = ok("pattern_set", {{"track", drums},
                                        {"start", 10},
                                        {"bars", 2},
                                        {"lanes", {{{"sound", "hat"}, {"steps", std::string(20, 'x')}}}}});
  // Twenty steps do not fit one 16-step bar, and the pattern ends up as two whole bars.
  EXPECT_EQ(fresh["length_steps"], 32);
  EXPECT_EQ(fresh["bars"], 2);
  // The pattern length has a ceiling of 1024 steps; a larger request is cut down to it, not
  // refused.
  EXPECT_EQ(ok("pattern_set", {{"track", drums},
                               {"start", 20},
                               {"length", 5000},
                               {"lanes", {{{"sound", "hat"}, {"steps", "x"}}}}})["length_steps"],
            1024);
}

// Drum names: a Breaker's own pad names first, then the standard pads with their common names.
TEST_F(PatternCommands, DrumNamesReadTheTracksKitFirst) {
  namespace bf = dsp::breaker::fixture;
  // Builds a single layer whose one `rr` entry maps "close" to the sample file. The key has to
  // agree with the "close" listed in the manifest below.
  const auto layer = [](std::string file) {
    dsp::breaker::kit::LayerDef l;
    l.rr.push_back({{{"close", std::move(file)}}});
    return std::vector<dsp::breaker::kit::LayerDef>{std::move(l)};
  };
  const std::vector<float> hit(480, 0.5f);
  // The kit is on disk before the drum track is created, so that the track's breaker can take its
  // pads from it. The lookups of "shaker" further down depend on this.
  ASSERT_TRUE(
      bf::write_kit(dsp::breaker::library::kits_root() / "tiny",
                    bf::manifest("tiny", "Tiny", {"close"},
                                 {bf::pad(36, "Kick", "kick", std::nullopt, layer("samples/k.flac")),
                                  bf::pad(60, "Shaker", "perc", std::nullopt, layer("samples/s.flac"))}),
                    {{"samples/k.flac", {hit}}, {"samples/s.flac", {hit}}})
          .ok());
  const std::string kit = ok("track_create", {{"type", "drums"}})["id"];
  ASSERT_EQ(project().track(kit)->instrument->type, "breaker");
  ok("track_add", {{"kind", "instrument"}, {"name", "Keys"}});
  // Writes a one-hit lane and returns the pitch it landed on, or the error text if the command
  // failed, so one table can hold both outcomes. It calls the engine directly because a failure is
  // an expected result here. Null means the clip named in the reply was not found on the track.
  const auto note_of = [&](const std::string& track, const std::string& sound) -> json {
    const auto r = engine->command(
        "pattern_set", {{"track", track}, {"start", 40}, {"lanes", {{{"sound", sound}, {"steps", "x"}}}}});
    if (!r.ok()) return r.error();
    const model::Project p = project();
    for (const model::Clip& c : p.track(r.value()["track"].get<std::string>())->clips)
      if (c.id == r.value()["clip"]) return c.notes.at(0).pitch;
    return nullptr;
  };
  // "Keys" has no kit pads, so names resolve through the standard set. Case and outer spaces are
  // ignored, and more names are accepted than the error lists: "bd" and "cowbell" work, "shaker"
  // does not.
  const struct {
    const char* track;
    const char* sound;
    json note;
  } cases[] = {
      {"Keys", "hihat", 42},  // a common name of a standard pad
      {"Keys", " Cowbell ", 56},
      {"Keys", "bd", 36},
      {"Keys", "shaker",
       "no drum sound 'shaker'. Sounds: kick, snare, clap, rim, hat, open_hat, tom_low, tom_mid, tom_high, "
       "crash, "
       "ride, perc"},
  };
  for (const auto& c : cases) EXPECT_EQ(note_of(c.track, c.sound), c.note) << c.sound;
  EXPECT_EQ(note_of(kit, "shaker"), 60);  // the kit's own pad
  EXPECT_EQ(note_of(kit, "Kick"), 36);

  // Reading back names the lanes by the kit's pads; a pitch the kit has no pad for has no name.
  const json written = ok("pattern_set", {{"track", kit},
                                          {"start", 80},
                                          {"lanes",
                                           {{{"sound", "Kick"}, {"steps", "x"}},
                                            {{"pitch", 42}, {"steps", "x"}},
                                            {{"sound", "Shaker"}, {"steps", "x"}}}}});
  const json lanes = ok("pattern_get", {{"clip", written["clip"]}})["lanes"];
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[0].value("sound", ""), "Kick");
  // Pitch 42 is the standard hat, but on this track reading does not fall back to the standard
  // names.
  EXPECT_FALSE(lanes[1].contains("sound"));
  EXPECT_EQ(lanes[2].value("sound", ""), "Shaker");
}

TEST_F(PatternCommands, Errors) {
  const std::string drums = ok("track_create", {{"type", "drums"}})["id"];
  ok("track_create", {{"type", "audio"}, {"name", "Vox"}});
  // Taken after the setup commands, so the comparison at the end shows that the rejected commands
  // leave nothing on the undo stack.
  const std::size_t depth = undo_depth();
  struct Case {
    std::string command;
    json args;
    std::string message;
  };
  const json kick = {{{"sound", "kick"}, {"steps", "x..."}}};
  const Case cases[] = {
      {"pattern_set", {{"lanes", kick}}, "say which `clip` to rewrite or which `track` the pattern goes on"},
      {"pattern_set", {{"track", drums}}, "missing 'lanes'"},
      {"pattern_set",
       {{"track", drums}, {"lanes", {{{"sound", "kick"}, {"steps", "x.y."}}}}},
       "step 'y' — use x (hit), X (accent), o (ghost) and . (rest)"},
      {"pattern_set",
       {{"track", drums}, {"lanes", {{{"sound", "kick"}, {"steps", "x\u2022x."}}}}},
       "step '\u2022' — use x (hit), X (accent), o (ghost) and . (rest)"},  // named whole, not one byte
      {"pattern_set",
       {{"track", drums}, {"lanes", {{{"sound", "cowbel"}, {"steps", "x"}}}}},
       "no drum sound 'cowbel'. Sounds: kick, snare, clap, rim, hat, open_hat, tom_low, tom_mid, tom_high, "
       "crash, "
       "ride, perc"},
      {"pattern_set",
       {{"track", drums}, {"lanes", {{{"pitch", "H2"}, {"steps", "x"}}}}},
       "lane pitch must be a MIDI note number or a name like C2"},
      {"pattern_set", {{"track", drums}, {"lanes", {5}}}, "each lane needs `sound` (a drum pad) or `pitch`"},
      {"pattern_set",
       {{"track", drums}, {"lanes", {{{"sound", "kick"}, {"steps", 5}}}}},
       "lane `steps` must be a string like \"x...x...\" or an array of velocities"},
      {"pattern_set",
       {{"track", drums}, {"swing", 80}, {"lanes", kick}},
       "swing is 50 (straight) to 75; 66 is a triplet feel"},
      {"pattern_set",
       {{"track", "Vox"}, {"lanes", kick}},
       "'Vox' is not an instrument track — patterns are MIDI (track_create type=drums makes a drum track)"},
      {"pattern_set", {{"clip", "clp_none"}, {"lanes", kick}}, "no clip 'clp_none'"},
      {"pattern_get", json::object(), "say which `clip` or `track`"},
      {"pattern_get", {{"track", "Vox"}}, "that track has no MIDI clip yet — pattern_set makes one"},
  };
  // Messages are compared in full, so rewording one in the engine means changing its row here.
  for (const Case& c : cases) EXPECT_EQ(err(c.command, c.args), c.message) << c.args.dump();
  EXPECT_EQ(undo_depth(), depth);
  EXPECT_FALSE(engine->command("pattern_get", {{"track", drums}, {"grid", "banana"}}).ok());
}

}  // namespace
}  // namespace soundtest
