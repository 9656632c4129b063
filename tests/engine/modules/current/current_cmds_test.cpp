// The Current commands through the engine's command entry: their answers, their errors (the
// project unchanged), and one undo step per change.
#include "engine/modules/current/current_cmds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/current/library.h"
#include "engine/engine/new_device.h"
#include "engine/model/current_state.h"
#include "engine/theory/chord.h"
#include "engine/theory/pitch.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/live_play.h"

namespace {

using cmdtest::json;

// Hann-windowed Goertzel power of MIDI note `note`'s fundamental over the first second.
double tone_power(const std::vector<float>& x, int note) {
  // Each step of 12 notes doubles the frequency from A = 440 Hz at note 69, so note 57 gives 220
  // Hz.
  const double hz = 440.0 * std::pow(2.0, (note - 69) / 12.0);
  // Radians per sample, so the result is right for audio at 48 kHz and no other rate.
  const double w = 2 * std::numbers::pi * hz / 48000.0;
  const std::size_t n = std::min<std::size_t>(x.size(), 48000);
  double s1 = 0, s2 = 0;
  // The first 2400 samples (50 ms) are skipped to keep the attack out of the measurement. That
  // leaves at most 45600 samples, or bins about 1.05 Hz apart, while C3 and C#3 lie nearly 8 Hz
  // apart, so neighbouring semitones stay distinct. A buffer of 2400 samples or fewer never enters
  // the loop and gives 0.
  for (std::size_t i = 2400; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i - 2400) /
                                             static_cast<double>(n - 2400));
    const double v = x[i] * hann + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = v;
  }
  // The power follows from the last two filter states alone, without the phase. It is not scaled
  // by length, so compare values from the same buffer.
  return s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
}

// Gives each test a fresh engine with three tracks, one per situation the commands tell apart:
// Keys has an instrument, Bare is an instrument track without one, and Vox is an audio track.
struct CurrentCmds : ::testing::Test {
  cmdtest::Harness h{commands::current::command_list()};

  void SetUp() override {
    auto r = commands::edit(*h.engine, [](engine::EngineState& st) -> commands::CmdResult {
      model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
      // Fixed ids let the tests look the tracks up after an edit, while the commands address them
      // by name.
      keys.id = "trk_keys";
      keys.instrument = engine::builtin_plugin(st, "synth").value().record;
      model::Track bare = model::Track::new_(model::TrackKind::instrument, "Bare", 1);
      bare.id = "trk_bare";
      model::Track vox = model::Track::new_(model::TrackKind::audio, "Vox", 2);
      vox.id = "trk_vox";
      st.project.tracks = {keys, bare, vox};
      return json::object();
    });
    ASSERT_TRUE(r.ok());
    // Read after the setup edit, so tests count just the steps their own commands add.
    base_undo_ = h.undo_depth();
  }

  // Copies the engine's project into project_ and returns a reference into that copy. The next
  // call overwrites it, so a reference must not be used past then, and a change is seen only by
  // calling again. The id must exist, as the lookup is dereferenced unchecked.
  const model::Track& track(const char* id) {
    project_ = h.engine->project();
    return *project_.track(id);
  }

  // Every case fails with exactly its message and leaves the project and the history alone.
  void refused(std::string_view name, const std::vector<std::pair<json, std::string>>& cases) {
    // The snapshot is taken anew for each case, so a case that does change something is named by
    // its own args.dump() and doesn't make the later ones fail too.
    for (const auto& [args, message] : cases) {
      const std::string before = h.text();
      const std::size_t undo = h.undo_depth();
      EXPECT_EQ(h.err(name, args), message) << args.dump();
      EXPECT_EQ(h.text(), before) << args.dump();
      EXPECT_EQ(h.undo_depth(), undo) << args.dump();
    }
  }

  // Backing store for the references track() hands out.
  model::Project project_;
  std::size_t base_undo_ = 0;
};

// Pins the names, their order, the read-only flags and parts of the schemas. The checks after the
// loop index by position in `order`, so a command inserted in the middle shifts them: 6 is
// current_suggest, 3 current_chord, 9 current_audition.
TEST_F(CurrentCmds, CatalogueEntries) {
  const std::vector<commands::CmdSpec> specs = commands::specs_of(commands::current::command_list());
  const std::vector<std::string> order = {"current_sets",     "current_set",          "current_describe",
                                          "current_chord",    "current_progressions", "current_write",
                                          "current_suggest",  "current_capture",      "current_print",
                                          "current_audition", "current_scale_lock"};
  // Has to stop the test on a mismatch, since the loop and the fixed indexes below would otherwise
  // read past the end of a vector.
  ASSERT_EQ(specs.size(), order.size());
  const std::vector<bool> read_only = {true, false, true, true, true, false, true, false, false, true, false};
  for (std::size_t i = 0; i < specs.size(); ++i) {
    EXPECT_EQ(specs[i].name, order[i]);
    EXPECT_EQ(specs[i].read_only, read_only[i]) << order[i];
    EXPECT_EQ(specs[i].schema["additionalProperties"], false);
  }
  EXPECT_EQ(specs[6].schema["required"], json::array({"track", "after"}));
  EXPECT_TRUE(specs[0].schema["required"].empty());
  EXPECT_EQ(specs[3].schema["required"], json::array({"symbol"}));
  EXPECT_FALSE(specs[9].schema["properties"]["chords"].contains("description"));
  EXPECT_EQ(specs[9].schema["properties"]["chords"]["items"]["type"], "string");
  // `start` takes either a number of seconds or text for bars, so its schema can't name a single
  // type.
  EXPECT_FALSE(specs[5].schema["properties"]["start"].contains("type"));
  EXPECT_FALSE(specs[7].schema["properties"]["start"].contains("type"));
  EXPECT_EQ(specs[1].schema["properties"].size(), 32u);
  h.err("current_setss", json::object());
}

// Covers the commands that look things up. The exact counts follow the library's content and
// change when a set, genre, mood, progression or rhythm is added to it.
TEST_F(CurrentCmds, SetsProgressionsAndChords) {
  const json all = h.ok("current_sets");
  EXPECT_EQ(all["count"], 31);
  EXPECT_EQ(all["genres"].size(), 25u);
  EXPECT_EQ(all["moods"].size(), 12u);
  EXPECT_EQ(all["sets"][0]["key"], "A dorian");
  // A major key moves this dorian set to the relative minor tonic and leaves its scale alone: C
  // major gives A dorian, where it already was, and E major below gives C# dorian.
  const json moved = h.ok("current_sets", {{"key", "C major"}, {"genre", "house"}});
  EXPECT_EQ(moved["sets"][0]["key"], "A dorian");
  const json e = h.ok("current_sets", {{"key", "E major"}, {"query", "warehouse"}});
  ASSERT_EQ(e["count"], 1);
  EXPECT_EQ(e["sets"][0]["key"], "C# dorian");
  // Transposing changes the spelled chords but not the numerals they come from.
  EXPECT_EQ(e["sets"][0]["numerals"], all["sets"][0]["numerals"]);
  EXPECT_NE(e["sets"][0]["main"], all["sets"][0]["main"]);
  // A filter that matches nothing is an empty answer and not an error.
  EXPECT_EQ(h.ok("current_sets", {{"mood", "no-such-mood"}})["count"], 0);

  // A limit below 1 is raised to 1. `count` still tells how many progressions matched, while
  // `shown` tells how many were returned.
  const json few = h.ok("current_progressions", {{"limit", -3}});
  EXPECT_EQ(few["shown"], 1);
  EXPECT_EQ(few["count"], 146);
  EXPECT_EQ(few["rhythms"].size(), 20u);
  EXPECT_EQ(h.ok("current_progressions")["shown"], 40);
  EXPECT_EQ(h.ok("current_progressions", {{"limit", 1e300}})["shown"], 146);  // no upper bound
  const json shout = h.ok("current_progressions", {{"query", "shout"}});
  ASSERT_GE(shout["count"], 1);
  // A length is written after a colon unless it is 4 beats: six chords of 2 beats plus the plain
  // Bb make 16 beats, which is the 4 bars checked next.
  EXPECT_EQ(shout["progressions"][0]["chords"],
            json::array({"Bb:2", "Eb:2", "Bb/D:2", "Eb:2", "Bb/F:2", "F7:2", "Bb"}));
  EXPECT_EQ(shout["progressions"][0]["bars"], 4.0);
  // Lengths other than 4 beats in their shortest decimal form, whole numbers without an exponent.
  ::current::library::ProgDef own;
  own.chords = {{"I", 10}, {"IV", 0.25}, {"V", 4}, {"vi", 20}};
  own.key = theory::Key::parse("C major").value();
  // Without a target key the entry stays in its own C major, so I, IV, V and vi read as C, F, G
  // and Am.
  EXPECT_EQ(commands::current::progression_entry(own, std::nullopt)["chords"],
            json::array({"C:10", "F:0.25", "G", "Am:20"}));

  const json half_dim = h.ok("current_chord", {{"symbol", "Cm7b5"}});
  EXPECT_EQ(half_dim["tones"], json::array({"1", "b3", "b5", "b7"}));
  // A chord given by name without a key has no numeral, and both fields are left out, not set to
  // null.
  EXPECT_FALSE(half_dim.contains("roman"));
  EXPECT_FALSE(half_dim.contains("key"));
  EXPECT_EQ(half_dim["voicing"]["style"], "close");
  const json slash = h.ok("current_chord", {{"symbol", "F/G"}});
  // The slash bass is reported in its own field and dropped from the canonical name.
  EXPECT_EQ(slash["bass"], "G");
  EXPECT_EQ(slash["canonical"], "F");
  // A numeral needs the key to become a chord: the fifth degree of G major is D, hence D7.
  const json numeral = h.ok("current_chord", {{"symbol", "V7"}, {"key", "G major"}, {"voicing", "producer"}});
  EXPECT_EQ(numeral["chord"], "D7");
  EXPECT_EQ(numeral["roman"], "V7");
  EXPECT_EQ(numeral["key"], "G major");
  // Register and bass beyond their ranges are accepted and clamped. A register of 200 ends up at
  // 84, the same limit current_set stores.
  const json high = h.ok("current_chord", {{"symbol", "C"}, {"register", 200}, {"bass", 5}});
  const json midi = high["voicing"]["notes"]["midi"];
  EXPECT_LT(midi[0].get<int>(), midi[1].get<int>() - 12);  // two octaves of bass below
  EXPECT_GE(midi.back().get<int>(), 84);

  // The expected text is taken from the parser, which shows that the commands pass its message on
  // unaltered and keeps the test valid if the wording changes.
  const std::string bad_key = theory::Key::parse("H minor").error();
  refused("current_sets", {{{{"key", "H minor"}}, bad_key}});
  refused("current_progressions", {{{{"key", "H minor"}}, bad_key}});
  refused("current_chord",
          {{json::object(), "missing 'symbol'"},
           {{{"symbol", "Xyz"}}, theory::ChordSym::parse("Xyz").error()},
           {{{"symbol", "C"}, {"voicing", "wide"}},
            "voicing is one of producer, close, open, spread, drop2, drop3, shell, quartal"}});
}

// Follows the settings of one track from creation to removal. The calls build on each other, so
// the key or set left by one block is the starting point of the next.
TEST_F(CurrentCmds, SetCreatesEditsAndRemovesInOneStepEach) {
  // With nothing but a track, the default set in its own key is used, spread over 24 keys from C3
  // (note 48).
  const json made = h.ok("current_set", {{"track", "Keys"}});
  EXPECT_EQ(made["set"], "Deep House");
  EXPECT_EQ(made["key"], "A dorian");
  EXPECT_EQ(made["keys"].size(), 24u);
  EXPECT_EQ(made["keys"][0]["key"], "C3");
  EXPECT_EQ(made["instrument"], "Basic Synth");
  EXPECT_FALSE(made.contains("note"));
  EXPECT_EQ(h.undo_depth(), base_undo_ + 1);
  ASSERT_TRUE(track("trk_keys").midi_fx);
  EXPECT_EQ(track("trk_keys").midi_fx->type, "current");

  // One argument as the caller gives it, and the number that must end up under `param`.
  struct Stored {
    json args;
    const char* param;
    double value;
  };
  // Words become their index, and numbers out of range are clamped: register 100 to 84, arp 9 to
  // 6, arp_rate 4 to 2, bass -3 to -1. A note value is turned into beats, so 1/16 is 4/16 = 0.25.
  // Booleans count where a setting has an off or plain on state: top true stores 0 and arp true
  // stores 1.
  const Stored stored[] = {
      {{{"top", "Third"}}, "top", 3},
      {{{"top", 2}}, "top", 2},
      {{{"top", true}}, "top", 0},
      {{{"register", "middle"}}, "register", 64},
      {{{"register", "60.5"}}, "register", 60.5},
      {{{"register", 100}}, "register", 84},
      {{{"arp", "up-down"}}, "arp", 3},
      {{{"arp", true}}, "arp", 1},
      {{{"arp", 9}}, "arp", 6},
      {{{"arp_rate", "1/16"}}, "arp_rate", 0.25},
      {{{"arp_rate", 4}}, "arp_rate", 2},
      {{{"strum", "DOWN"}}, "strum_dir", 1},
      {{{"outside", "pass through"}}, "outside", 1},
      {{{"outside", "Scale-Lock"}}, "outside", 2},
      {{{"mode", "scale lock"}}, "mode", 1},
      {{{"mode", "melody"}}, "mode", 0},
      {{{"bass", -3}}, "bass", -1},
      {{{"voicing", "Drop 2"}}, "voicing", 4},
      {{{"arp_pattern", "offbeat"}}, "arp_pattern", 5},
  };
  for (const Stored& s : stored) {
    json args = s.args;
    // Added to a copy, so a failure message shows just the argument under test.
    args["track"] = "Keys";
    h.ok("current_set", args);
    // The values compare exactly because each is a whole number or a binary fraction such as 0.25.
    EXPECT_EQ(track("trk_keys").midi_fx->params.at(s.param), s.value) << s.args.dump();
  }
  // A number given as text is ignored.
  const double voices = track("trk_keys").midi_fx->params.at("voices");
  h.ok("current_set", {{"track", "Keys"}, {"voices", "4"}});
  EXPECT_EQ(track("trk_keys").midi_fx->params.at("voices"), voices);

  // Keys and scales: a bare tonic keeps the scale, a key with a scale sets both, a scale wins.
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"key", "F"}})["key"], "F dorian");
  // The typographic flat sign is read as a plain b, and the scale left by the call before is kept.
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"key", "B♭"}})["key"], "Bb dorian");
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"key", "A minor"}})["key"], "A minor");
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"key", "A minor"}, {"scale", "dorian"}})["key"],
            "A dorian");
  // Choosing a set brings in that set's own key, replacing the A dorian from the call above. A
  // bare tonic given with it then moves the set and keeps its scale, hence D minor next.
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"set", "Sad Piano"}})["key"], "A minor");
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"set", "Sad Piano"}, {"key", "D"}})["key"], "D minor");
  EXPECT_EQ(h.ok("current_set", {{"track", "Keys"}, {"match_song_key", true}, {"set", "deep-house"}})["key"],
            "A dorian");

  // Own chords are stored as numerals in the key; choosing a set drops them.
  const json own = h.ok("current_set", {{"track", "Keys"}, {"chords", json::array({"Cmaj7", "", 5, "G7"})}});
  EXPECT_EQ(own["keys"][0]["chord"], "Cmaj7");
  EXPECT_EQ(own["keys"][3]["chord"], "G7");
  const current::State state = current::State::parse(track("trk_keys").midi_fx->state);
  // The state has 12 places however few chords were given. The size is asserted first because the
  // lines below index into it.
  ASSERT_EQ(state.custom.size(), 12u);
  EXPECT_EQ(state.custom[0], "bIIImaj7");
  EXPECT_FALSE(state.custom[1]);
  EXPECT_EQ(state.custom[3], "bVII7");
  h.ok("current_set", {{"track", "Keys"}, {"set", "deep-house"}});
  EXPECT_TRUE(current::State::parse(track("trk_keys").midi_fx->state).custom.empty());

  // Undo takes back one call.
  const std::string before = h.text();
  h.ok("current_set", {{"track", "Keys"}, {"strum_ms", 40}});
  h.ok("undo");
  EXPECT_EQ(h.text(), before);

  // The bare track gets its Current with a note about the missing instrument.
  const json bare = h.ok("current_set", {{"track", "Bare"}, {"layout", "pads"}});
  EXPECT_TRUE(bare["instrument"].is_null());
  EXPECT_TRUE(bare.contains("note"));
  // Pads cover 16 notes, 36 to 51. The keyboard layout covers 24, so a base note of 60 ends at 83.
  EXPECT_EQ(bare["trigger_range"], json::array({36, 51}));
  const json keyboard = h.ok("current_set", {{"track", "Bare"}, {"layout", "keys"}, {"base_note", 60}});
  EXPECT_EQ(keyboard["trigger_range"], json::array({60, 83}));
  EXPECT_EQ(keyboard["keys"][0]["key"], "C4");
  // Describe must report the very keys that the last set call answered with.
  EXPECT_EQ(h.ok("current_describe", {{"track", "Bare"}})["keys"], keyboard["keys"]);

  EXPECT_EQ(h.ok("current_set", {{"track", "Bare"}, {"remove", true}})["removed"], true);
  const std::size_t undo = h.undo_depth();
  // Removing a Current that is already gone succeeds, says so, and adds no undo step.
  EXPECT_EQ(h.ok("current_set", {{"track", "Bare"}, {"remove", true}})["removed"], false);
  EXPECT_EQ(h.undo_depth(), undo);
}

// Keys gets a Current first, so the refusals are shown to leave existing settings intact and not
// just an empty track.
TEST_F(CurrentCmds, SetAndDescribeRefuseBadInput) {
  h.ok("current_set", {{"track", "Keys"}});
  // The lists of names in the expected messages are built from the commands' own answers, so they
  // follow the library's content and order.
  std::string sets;
  const json listed = h.ok("current_sets");
  for (const json& s : listed["sets"]) sets += (sets.empty() ? "" : ", ") + s["name"].get<std::string>();
  std::string rhythms;
  const json progressions = h.ok("current_progressions");
  for (const json& r : progressions["rhythms"])
    rhythms += (rhythms.empty() ? "" : ", ") + r["id"].get<std::string>();
  // Takes its argument by value and adds the track, leaving each row to show just the bad input.
  const auto keys = [](json more) {
    more["track"] = "Keys";
    return more;
  };
  // Spelling is not equally loose everywhere: strum accepts "DOWN" but not a leading space, and
  // arp refuses "Up". Text numbers must be decimal, so "0x40" is refused even though 64 would be
  // in range. For chords, one bad symbol refuses the whole list.
  refused(
      "current_set",
      {
          {json::object(), "missing 'track'"},
          {{{"track", "Vox"}},
           "'Vox' is not an instrument track; Current plays chords through a track's instrument (track_add "
           "kind=instrument)"},
          {{{"track", "Vox"}, {"remove", true}},
           "'Vox' is not an instrument track; Current plays chords through a track's instrument (track_add "
           "kind=instrument)"},
          {keys({{"set", "polka"}}), "no set 'polka'. Sets: " + sets},
          {keys({{"key", "H minor"}}), theory::Key::parse("H minor").error()},
          {keys({{"scale", "wobbly"}}), "unknown scale 'wobbly'"},
          {keys({{"voicing", "wide"}}),
           "voicing is one of producer, close, open, spread, drop2, drop3, shell, quartal"},
          {keys({{"top", "2nd"}}), "top is any, root, 3, 5, 7 or 9"},
          {keys({{"register", "loud"}}), "register is a MIDI note or low / mid / high"},
          {keys({{"register", "0x40"}}), "register is a MIDI note or low / mid / high"},
          {keys({{"arp_rate", "0x1"}}), "arp_rate is beats or a note value like 1/16"},
          {keys({{"strum", " up"}}), "strum is up, down or alternate"},
          {keys({{"arp", "Up"}}), "arp is off, up, down, updown, random, chord or pattern"},
          {keys({{"arp_rate", true}}), "arp_rate is beats or a note value like 1/16"},
          {keys({{"arp_pattern", "polka"}}), "arp_pattern is one of " + rhythms},
          {keys({{"outside", "maybe"}}), "outside is chords_only, pass or scale_lock"},
          {keys({{"chords", json::array({"Am", "H7"})}}), theory::ChordSym::parse("H7").error()},
          // A failing argument after good ones stores none of them.
          {keys({{"strum_ms", 50}, {"arp", "sideways"}}),
           "arp is off, up, down, updown, random, chord or pattern"},
      });
  refused("current_describe",
          {{{{"track", "Bare"}}, "track 'Bare' has no Current; current_set puts one there"},
           {json::object(), "missing 'track'"}});
}

TEST_F(CurrentCmds, WriteClipsFromChordsAndProgressions) {
  // Four chords of the default 4 beats make 16 beats, or 4 bars. The clip is 8 seconds long, half
  // a second per beat.
  const json four =
      h.ok("current_write", {{"track", "Keys"}, {"chords", json::array({"Am", "F", "C", "G"})}});
  EXPECT_EQ(four["bars"], 4.0);
  EXPECT_EQ(four["chords"].size(), 4u);
  EXPECT_EQ(four["chords"][1]["at_beat"], 4.0);
  EXPECT_EQ(four["start_s"], 0.0);
  EXPECT_EQ(four["rhythm"], "whole");
  EXPECT_EQ(four["voicing"], "close");  // the piano producer without a Current
  EXPECT_EQ(h.undo_depth(), base_undo_ + 1);
  // Valid until the next track() call, so the first clip is checked before another is written.
  const model::Track& t = track("trk_keys");
  ASSERT_EQ(t.clips.size(), 1u);
  EXPECT_EQ(t.clips[0].chords.size(), 4u);
  EXPECT_EQ(t.clips[0].name, "Am F C G");
  EXPECT_NEAR(t.clips[0].length, 8.0, 1e-9);

  // The next clip starts on the bar line after the last one.
  const json two = h.ok(
      "current_write",
      {{"track", "Keys"}, {"chords", json::array({"ii:2", "V7:2", "I"})}, {"key", "C major"}, {"beats", 2}});
  EXPECT_EQ(two["start_s"], 8.0);
  EXPECT_EQ(two["chords"][0]["chord"], "Dm");
  EXPECT_EQ(two["chords"][2]["beats"], 2.0);
  // `bars` sets the total length. 1.5 bars are 6 beats, so Am keeps 4 and F is cut to 2.
  const json cycled =
      h.ok("current_write",
           {{"track", "Keys"}, {"chords", json::array({"Am", "F"})}, {"bars", 1.5}, {"start", 30}});
  EXPECT_EQ(cycled["chords"].size(), 2u);
  EXPECT_EQ(cycled["chords"][1]["beats"], 2.0);
  // When the chords run out before the bars do, they start over: 12 beats hold Am, F and Am again.
  const json three = h.ok(
      "current_write", {{"track", "Keys"}, {"chords", json::array({"Am", "F"})}, {"bars", 3}, {"start", 40}});
  EXPECT_EQ(three["chords"].size(), 3u);
  EXPECT_EQ(three["chords"][2]["chord"], "Am");
  // The clip's name lists the first four chords and an ellipsis, though all six are written.
  const json six =
      h.ok("current_write",
           {{"track", "Keys"}, {"chords", json::array({"C", "D", "E", "F", "G", "A"})}, {"start", 60}});
  EXPECT_EQ(track("trk_keys").clips.back().name, "C D E F …");
  EXPECT_EQ(six["chords"].size(), 6u);
  // A progression gives the clip its own name and, with no key asked for, its own key.
  const json prog =
      h.ok("current_write", {{"track", "Keys"}, {"progression", "Shout Changes"}, {"start", 90}});
  EXPECT_EQ(track("trk_keys").clips.back().name, "Shout Changes");
  EXPECT_EQ(prog["key"], "Bb major");
  // A bare tonic keeps the progression's scale, also when its sign is written "♯".
  const json sharp = h.ok(
      "current_write", {{"track", "Keys"}, {"progression", "Warehouse Walk"}, {"key", "F♯"}, {"start", 120}});
  EXPECT_EQ(sharp["key"], "F# minor");

  // Each row fails for one reason. A suffix that is not a number, as in "C:x", is not split off,
  // so the chord parser reports the whole string.
  refused("current_write",
          {
              {{{"track", "Vox"}, {"chords", json::array({"C"})}},
               "chord clips go on instrument tracks (track_add kind=instrument)"},
              {{{"track", "Keys"}}, "give a progression name or a list of chords"},
              {{{"track", "Keys"}, {"progression", "Polka Thing"}},
               "no progression 'Polka Thing' (current_progressions lists them)"},
              {{{"track", "Keys"}, {"chords", json::array({1})}}, "chords are strings"},
              {{{"track", "Keys"}, {"chords", json::array({"C:x"})}}, theory::ChordSym::parse("C:x").error()},
              {{{"track", "Keys"}, {"chords", json::array()}}, "no chords to write"},
              {{{"track", "Keys"}, {"chords", json::array({"C"})}, {"key", "H minor"}},
               theory::Key::parse("H minor").error()},
              {{{"track", "Keys"}, {"chords", json::array({"C"})}, {"start", true}},
               "start is seconds (a number) or bars (text)"},
              {{{"track", "Keys"}, {"chords", json::array({"C"})}, {"voicing", "wide"}},
               "voicing is one of producer, close, open, spread, drop2, drop3, shell, quartal"},
          });
  // A clip that would run past the timeline's 24 hours is refused before a note is made.
  const std::string before = h.text();
  const std::size_t undo = h.undo_depth();
  const std::string past = ": clips, markers and automation points lie within the first 24 hours";
  // The length is driven past the limit by the bars, by the default beats, by a chord's own
  // suffix, and by start and bars together. Just the beginning and the tail of the message are
  // compared, as the time between them is computed.
  for (const json& args :
       {json{{"track", "Keys"}, {"chords", json::array({"Am", "F"})}, {"bars", 1e12}},
        json{{"track", "Keys"}, {"chords", json::array({"Am"})}, {"beats", 1e12}, {"rhythm", "quarters"}},
        json{{"track", "Keys"}, {"chords", json::array({"Am:1e300"})}},
        json{{"track", "Keys"}, {"chords", json::array({"Am"})}, {"start", 1e9}, {"bars", 1e12}}}) {
    const std::string error = h.err("current_write", args);
    EXPECT_TRUE(error.starts_with("clip 'Am") && error.find(past) != std::string::npos) << error;
  }
  // A start beyond the limit is reported as such, with the seconds written out and no exponent.
  EXPECT_TRUE(h.err("current_write", {{"track", "Keys"}, {"chords", json::array({"Am"})}, {"start", 1e9}})
                  .starts_with("clip 'Am' would start at 1000000000 s"));
  // The name in the message already shows the two chords repeating to fill the bars.
  EXPECT_TRUE(
      h.err("current_write", {{"track", "Keys"}, {"chords", json::array({"Am", "F"})}, {"bars", 1e12}})
          .starts_with("clip 'Am F Am F …' would end at "));
  EXPECT_EQ(h.text(), before);
  EXPECT_EQ(h.undo_depth(), undo);
  const std::string rhythm_error =
      h.err("current_write", {{"track", "Keys"}, {"chords", json::array({"C"})}, {"rhythm", "polka"}});
  EXPECT_TRUE(rhythm_error.starts_with("rhythm is one of whole, half, quarters")) << rhythm_error;
}

TEST_F(CurrentCmds, SuggestAndScaleLock) {
  // Keys has no Current yet, so the suggestions come from the default set. A count of 0 is raised
  // to 1, and the best suggestion scores 1.0.
  const json plain = h.ok("current_suggest", {{"track", "Keys"}, {"after", "Am9"}, {"count", 0}});
  EXPECT_EQ(plain["set"], "Deep House");
  EXPECT_EQ(plain["suggestions"].size(), 1u);
  EXPECT_EQ(plain["suggestions"][0]["score"], 1.0);
  // A large count is capped at 12 suggestions.
  const json many = h.ok("current_suggest", {{"track", "Keys"}, {"after", "Am9"}, {"count", 50}});
  EXPECT_LE(many["suggestions"].size(), 12u);
  for (const json& s : many["suggestions"]) {
    const int slot = s["slot"];
    // Slots don't run up the keyboard in semitones: counting 14 up from C3 would give D4, yet slot
    // 14 is on C#3. This is checked when that slot is among the suggestions.
    if (slot == 14) {
      EXPECT_EQ(s["key_to_press"], "C#3");
    }
  }
  refused("current_suggest", {{{{"track", "Keys"}}, "missing 'after'"},
                              {{{"after", "Am"}}, "missing 'track'"},
                              {{{"track", "Keys"}, {"after", "H7"}}, theory::ChordSym::parse("H7").error()}});

  // Works on a track without a Current and puts one there in mode 1, scale lock.
  const json locked = h.ok("current_scale_lock", {{"track", "Bare"}, {"key", "E minor"}});
  EXPECT_EQ(locked["key"], "E minor");
  EXPECT_EQ(track("trk_bare").midi_fx->params.at("mode"), 1);
  const std::size_t undo = h.undo_depth();
  // Asking for what is already set must not add an undo step.
  h.ok("current_scale_lock", {{"track", "Bare"}, {"key", "E minor"}});
  EXPECT_EQ(h.undo_depth(), undo);
  EXPECT_EQ(h.ok("current_scale_lock", {{"track", "Bare"}, {"on", false}})["removed"], true);
  // This Current plays chords, so switching scale lock off must leave it alone, answer removed
  // false and add no undo step. The one on Bare, in scale lock mode, was taken away.
  h.ok("current_set", {{"track", "Keys"}});
  const std::size_t chord_mode = h.undo_depth();
  const json kept = h.ok("current_scale_lock", {{"track", "Keys"}, {"on", false}});
  EXPECT_EQ(kept, (json{{"removed", false}, {"scale_lock", false}}));
  EXPECT_EQ(h.undo_depth(), chord_mode);
  refused("current_scale_lock",
          {{{{"track", "Vox"}},
            "'Vox' is not an instrument track. For a sung or played audio track use vocal_tune"},
           {{{"track", "Bare"}, {"scale", "wobbly"}}, "unknown scale 'wobbly'"},
           {{{"track", "Bare"}, {"key", "H minor"}}, theory::Key::parse("H minor").error()}});
}

// Audition sounds through the device and never edits: the project text taken after the Current is
// added must be the same at the end, which agrees with the command's read-only flag.
TEST_F(CurrentCmds, AuditionThroughTheRunningDevice) {
  // An instrument is not enough; the track needs a Current.
  refused("current_audition",
          {{{{"track", "Keys"}}, "track 'Keys' has no Current; current_set puts one there"}});
  h.ok("current_set", {{"track", "Keys"}});
  const std::string before = h.text();
  // Slots run from 0 to 23, so 30 is clamped to 23. A fraction is rounded, so 2.6 below plays slot
  // 3.
  EXPECT_EQ(h.ok("current_audition", {{"track", "Keys"}, {"slot", 30}}), (json{{"on", true}, {"slot", 23}}));
  EXPECT_EQ(h.ok("current_audition", {{"track", "Keys"}, {"slot", 2.6}})["slot"], 3);
  EXPECT_EQ(h.ok("current_audition", {{"track", "Keys"}, {"chord", "V7"}, {"key", "G major"}})["chord"],
            "D7");
  const json prog =
      h.ok("current_audition", {{"track", "Keys"}, {"chords", json::array({"Am", "F", "C", "G"})}});
  EXPECT_EQ(prog, (json{{"beats", 16.0}, {"playing", json::array({"Am", "F", "C", "G"})}}));
  // Forty chords of 4 beats would be 160 beats. The answer still lists all 40 but gives the length
  // as 128.
  json forty = json::array();
  for (int i = 0; i < 40; ++i) forty.push_back("C");
  const json long_one = h.ok("current_audition", {{"track", "Keys"}, {"chords", forty}});
  EXPECT_EQ(long_one["playing"].size(), 40u);
  EXPECT_EQ(long_one["beats"], 128.0);
  EXPECT_EQ(h.ok("current_audition", {{"track", "Keys"}, {"stop", true}}), (json{{"stopped", true}}));
  refused("current_audition",
          {{{{"track", "Keys"}}, "give slot, chord, progression or chords"},
           {{{"track", "Keys"}, {"chord", "Xyz"}}, theory::ChordSym::parse("Xyz").error()},
           {{{"track", "Keys"}, {"progression", "Nope"}}, "no progression 'Nope'"}});
  EXPECT_EQ(h.text(), before);
}

// Plays one key through the Current, then turns the result into notes in two ways: from what was
// played, and from the clip itself.
TEST_F(CurrentCmds, PrintAndCapture) {
  refused("current_print", {{{{"track", "Keys"}}, "track 'Keys' has no Current to print"}});
  // No bass and four close voices make one key sound exactly four notes, which the counts below
  // rely on.
  h.ok("current_set", {{"track", "Keys"}, {"bass", 0}, {"voicing", "close"}, {"voices", 4}});
  refused("current_print",
          {{{{"track", "Keys"}}, "this track has no MIDI clips to print"},
           {{{"track", "Keys"}, {"clip", "clip_x"}}, "no MIDI clip 'clip_x' on this track"}});
  auto added = h.edit([](model::Project& p) -> commands::CmdResult {
    model::Note n;
    // Note 48 is C3, the first key of the layout. Two seconds are one bar here, which gives the
    // 1.0 bars of the capture.
    n.pitch = 48;
    n.velocity = 100;
    n.start = 0;
    n.length = 2;
    model::Clip c = model::Clip::midi("keys", {n}, 0.0, 2.0);
    c.id = "clip_keys";
    p.track_mut("trk_keys")->clips.push_back(c);
    return json::object();
  });
  ASSERT_TRUE(added.ok());

  // Played through the live session, the device's capture ring holds the chord.
  const engine::Bounce played = test::play_live(*h.engine, 0.0, 2.0);
  const json captured = h.ok("current_capture", {{"track", "Keys"}});
  EXPECT_EQ(captured["notes"], 4);
  EXPECT_EQ(captured["played_with_song"], true);
  EXPECT_EQ(captured["bars"], 1.0);
  EXPECT_EQ(track("trk_keys").clips.size(), 2u);
  EXPECT_EQ(track("trk_keys").clips.back().name.rfind("Captured", 0), 0u);
  // Takes the captured clip away again, so that clip_keys is the one clip left for printing. The
  // next capture still finds its four notes, so capturing does not empty the ring.
  h.ok("undo");
  EXPECT_EQ(h.ok("current_capture", {{"track", "Keys"}, {"gap_s", 1e300}})["notes"], 4);  // the whole ring
  h.ok("undo");

  const std::size_t undo = h.undo_depth();
  // Replaces the single key in the clip with the four notes it triggers, in one undo step.
  // keep_current leaves the Current on, where the default at the end of the test bypasses it.
  const json printed = h.ok("current_print", {{"track", "Keys"}, {"keep_current", true}});
  EXPECT_EQ(printed["current_bypassed"], false);
  EXPECT_EQ(printed["printed"], json::array({json{{"clip", "clip_keys"}, {"keys", 1}, {"notes", 4}}}));
  EXPECT_EQ(h.undo_depth(), undo + 1);
  EXPECT_FALSE(track("trk_keys").midi_fx->bypass);
  // The render plan ran the key through the Current ahead of the Basic Synth: the session
  // sounded the printed chord's notes, and not the semitones between them.
  std::vector<int> chord;
  // Read while the print is in place; the undo below puts the single key back. The audio was
  // recorded before the print, so its chord came from the Current and not from these notes.
  for (const model::Note& n : track("trk_keys").clips[0].notes) chord.push_back(n.pitch);
  ASSERT_EQ(chord.size(), 4u);
  const std::vector<float>& left = played.left;
  // Starts above any real power, so the first note always replaces it.
  double weakest = 1e300;
  for (int n : chord) weakest = std::min(weakest, tone_power(left, n));
  // Relies on the printed notes being in rising order, with the lowest first and the highest last.
  // Every semitone between them that is not in the chord must have less than a tenth of the power
  // of the weakest chord note, or 10 dB less.
  for (int n = chord.front() + 1; n < chord.back(); ++n) {
    if (std::find(chord.begin(), chord.end(), n) == chord.end()) {
      EXPECT_LT(tone_power(left, n) * 10, weakest) << n;
    }
  }
  h.ok("undo");
  EXPECT_EQ(h.ok("current_print", {{"track", "Keys"}})["current_bypassed"], true);
  EXPECT_TRUE(track("trk_keys").midi_fx->bypass);
  EXPECT_EQ(track("trk_keys").clips[0].notes.size(), 4u);
}

}  // namespace
