// The wavetable, user preset and note expression commands of the Tide module, and its
// catalogue entries, through Engine::command.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/catalog/command_spec.h"
#include "engine/dsp/fx_presets.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/media/wav_writer.h"
#include "engine/modules/tide/tide_cmds.h"
#include "engine/modules/tide/tide_common.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
namespace t = dsp::tide;

// Keeps presets and trashed files in a temporary folder. Its helpers read the plugin as the
// project holds it, so tests can compare the stored values with what a command answered.
struct TideMore : ::testing::Test {
  TideMore() {
    setenv("TEMBRIX_SETTINGS_DIR", (tmp.path() / "settings").c_str(), 1);
    setenv("TEMBRIX_TRASH_DIR", (tmp.path() / "trash").c_str(), 1);
  }
  ~TideMore() override {
    unsetenv("TEMBRIX_SETTINGS_DIR");
    unsetenv("TEMBRIX_TRASH_DIR");
  }
  test_support::TempDir tmp{"tembrix-tide"};
  cmdtest::Harness h{commands::tide::command_list()};
  std::string add_track(const char* kind, const char* name) {
    return h.ok("track_add", {{"kind", kind}, {"name", name}})["id"].get<std::string>();
  }
  // Gives a copy of the track's instrument, which must exist. The copy is static and each call
  // overwrites it, so a test that wants to compare before and after has to store the value, not
  // the reference.
  const model::Plugin& synth(const std::string& track) {
    static model::Plugin copy;
    copy = *h.engine->project().track(track)->instrument;
    return copy;
  }
  // Parses the state text of the track's instrument. A plugin without state is parsed from
  // nullopt, so callers get a State in either case.
  t::patch::State state(const std::string& track) {
    const auto& s = synth(track).state;
    return t::patch::State::parse(s ? std::optional<std::string_view>(*s) : std::nullopt);
  }
};

TEST_F(TideMore, WavetableMakeFillsSlotsAndOscillators) {
  const std::string id = add_track("instrument", "Lead");
  // A table needs a Tide to be stored in: the command does not put one on the track itself, as
  // synth_patch does.
  EXPECT_EQ(h.err("synth_wavetable_make", {{"track", id}, {"generator", "fm"}}),
            "track 'Lead' has no Tide synth; synth_patch puts one there");
  (void)h.ok("synth_patch", {{"track", id}, {"init", true}});
  const std::size_t depth = h.undo_depth();
  const json a =
      h.ok("synth_wavetable_make",
           {{"track", id}, {"generator", "vocal"}, {"params", {{"a", 3}}}, {"frames", 8}, {"name", "Ahh"}});
  // Compares the whole answer, so an added or missing key fails as well. The first table goes into
  // the first free slot, called "User 1".
  EXPECT_EQ(a, (json{{"slot", 1}, {"table", "User 1"}, {"name", "Ahh"}, {"frames", 8}}));
  EXPECT_EQ(h.undo_depth(), depth + 1);
  // User tables are numbered after the 160 factory tables, so slot 1 is 160 and slot 2 is 161.
  // Without an "osc" the table goes to oscillator 1.
  EXPECT_EQ(synth(id).params.at("osc1_table"), 160);
  const json b = h.ok("synth_wavetable_make", {{"track", id}, {"partials", {1, 0.5}}, {"osc", 2}});
  EXPECT_EQ(b["slot"], 2);
  EXPECT_EQ(synth(id).params.at("osc2_table"), 161);
  // Giving the table to oscillator 2 also switches that oscillator on, since it would be silent
  // otherwise.
  EXPECT_EQ(synth(id).params.at("osc2_on"), 1);
  // osc 0 only stores the table; slot 2.5 means slot 2.
  const auto before = synth(id).params;
  EXPECT_EQ(h.ok("synth_wavetable_make", {{"track", id}, {"partials", {1}}, {"osc", 0}})["slot"], 3);
  EXPECT_EQ(synth(id).params, before);
  // All three slots full: slot 1 again.
  const json d = h.ok("synth_wavetable_make", {{"track", id}, {"partials", {0, 1}}, {"name", "Octave"}});
  EXPECT_EQ(d["slot"], 1);
  EXPECT_EQ(state(id).user[0]->name, "Octave");
  EXPECT_EQ(h.ok("synth_wavetable_make", {{"track", id}, {"partials", {1}}, {"slot", 2.5}})["slot"], 2);
  const std::string text = h.text();
  // The two values just outside the range. A fraction inside it is cut off, as 2.5 was above, but
  // nothing is moved into range.
  for (double s : {0.0, 4.0})
    EXPECT_EQ(h.err("synth_wavetable_make", {{"track", id}, {"partials", {1}}, {"slot", s}}),
              "slot is 1, 2 or 3");
  // A table of silence is refused. The unchanged text below covers this error and those around it.
  EXPECT_EQ(h.err("synth_wavetable_make", {{"track", id}, {"partials", {0}}}), "partials are all zero");
  EXPECT_EQ(h.err("synth_wavetable_make", {{"track", id}, {"clip", "nope"}}), "no clip 'nope'");
  EXPECT_EQ(h.text(), text);
  // init keeps the user tables but forgets the preset name; the tables survive save and undo.
  (void)h.ok("synth_patch", {{"track", id}, {"preset", "Sub Sine"}});
  (void)h.ok("synth_patch", {{"track", id}, {"init", true}});
  EXPECT_FALSE(state(id).preset);
  // The table made before the preset was loaded is still in slot 1 after both the preset and the
  // init patch.
  EXPECT_EQ(state(id).user[0]->name, "Octave");
  const std::string saved = h.text();
  (void)h.ok("undo");
  (void)h.ok("redo");
  // Equal text after undo and redo means that the tables are restored in full and not just the
  // parameters.
  EXPECT_EQ(h.text(), saved);
}

// A sung-like note in an audio clip is cut into periods and becomes a table named after the clip.
TEST_F(TideMore, WavetableFromAnAudioClip) {
  const std::string id = add_track("instrument", "Lead");
  (void)h.ok("synth_patch", {{"track", id}, {"init", true}});
  (void)add_track("audio", "Vox");
  // One second at 48000 samples a second.
  std::vector<float> note(48000);
  for (std::size_t i = 0; i < note.size(); ++i) {
    // 220 Hz has a period of about 218.2 samples, not a whole number, so the cutting has to find
    // the pitch and cannot count on even steps. The octave at half the level gives the wave a
    // shape of its own, and the peak stays below 0.6.
    const double ph = 2 * M_PI * 220.0 * double(i) / 48000.0;
    note[i] = float(0.4 * std::sin(ph) + 0.2 * std::sin(2 * ph));
  }
  const std::span<const float> channels[] = {note};
  const auto wav = tmp.path() / "ahh.wav";
  ASSERT_TRUE(media::write_wav(wav, channels, 32, 48000).ok());
  const std::string clip =
      h.ok("clip_import", {{"path", wav.string()}, {"track", "Vox"}, {"start", 0}})["id"];
  const json r = h.ok("synth_wavetable_make", {{"track", id}, {"clip", clip}, {"frames", 4}});
  EXPECT_EQ(r["frames"], 4);
  EXPECT_EQ(r["slot"], 1);
  // The table records how it was made, which tells it from a generated one.
  EXPECT_EQ(state(id).user[0]->about, "resynthesised from audio");
  EXPECT_EQ(state(id).user[0]->harm, 256u);
  json notes = json::array({{{"pitch", 60}, {"start", 0}, {"length", 1}}});
  const std::string midi =
      h.ok("midi_clip_create", {{"track", id}, {"start", 0}, {"length", 1}, {"notes", notes}})["id"];
  // The track holds a Tide and the clip exists, so the kind of clip is the sole reason for this
  // error.
  EXPECT_EQ(h.err("synth_wavetable_make", {{"track", id}, {"clip", midi}}),
            "that is a MIDI clip; this needs an audio clip");
}

TEST_F(TideMore, FactoryPresetWithBakedTable) {
  const std::string id = add_track("instrument", "Bass");
  const json r = h.ok("synth_patch", {{"track", id}, {"preset", "Gnash"}});
  EXPECT_EQ(r["preset"], "Gnash");
  const auto s = state(id);
  // The list always has all three slots. An empty slot is an empty optional, not a shorter list,
  // so the size has to be right before the slots are read.
  ASSERT_EQ(s.user.size(), 3u);
  EXPECT_EQ(s.user[0]->name, "Gnash");
  EXPECT_FALSE(s.user[1]);
  // The preset brings its own table into slot 1 and its first oscillator plays it from there, not
  // from the factory tables.
  EXPECT_NE(r["summary"].get<std::string>().find("osc1: User 1 pos 0"), std::string::npos) << r["summary"];
}

TEST_F(TideMore, ResampleMakesATableAtTheMatchedLevel) {
  const std::string id = add_track("instrument", "Bass");
  (void)h.ok("synth_patch",
             {{"track", id},
              {"init", true},
              {"params", {{"filter1_on", 1}, {"filter1_cutoff", 800}, {"osc1_table", "Saw"}}}});
  const std::size_t depth = h.undo_depth();
  // Plays the patch, records it and turns the recording into a table, all as one undo step. The
  // filter was switched on beforehand so that "clean" has something to remove.
  const json r = h.ok("synth_resample", {{"track", id}, {"seconds", 0.5}, {"frames", 4}, {"clean", true}});
  EXPECT_EQ(r["slot"], 1);
  EXPECT_EQ(r["table"], "User 1");
  EXPECT_EQ(r["name"], "Bass resample");
  EXPECT_EQ(r["frames"], 4);
  EXPECT_EQ(r["osc"], 1);
  EXPECT_EQ(r["clean"], true);
  // No note was given, so this is the default one, C2.
  EXPECT_EQ(r["note"], 36);
  EXPECT_EQ(r["seconds"], 0.5);
  const double level = r["level_db"];
  // The level is rounded to a tenth of a decibel: ten times the value has to be a whole number, as
  // -32 is for -3.2.
  EXPECT_NEAR(level * 10, std::round(level * 10), 1e-9);
  EXPECT_EQ(h.undo_depth(), depth + 1);
  const auto p = synth(id).params;
  EXPECT_EQ(p.at("osc1_table"), 160);
  // The entry is gone from the map instead of being set to 0, which puts the filter back to its
  // default. Left on, it would filter the recorded sound a second time.
  EXPECT_EQ(p.count("filter1_on"), 0u);  // clean: the filter is in the recording
  EXPECT_EQ(state(id).user[0]->about, "resampled from the patch at note 36");
  // The next round picks the slot the oscillator plays.
  // The answer gives the held time as asked, not as its 32-bit rounding (0.30000001...).
  const json again = h.ok("synth_resample", {{"track", id}, {"seconds", 0.3}, {"frames", 0}, {"note", 48}});
  // 0 frames is raised to 1, the fewest a table can have.
  EXPECT_EQ(again["frames"], 1);
  EXPECT_EQ(again["seconds"], 0.3);
  // Note 5 plays note 12, whose 16 Hz fundamental no period cutting can follow.
  EXPECT_EQ(h.err("synth_resample", {{"track", id}, {"seconds", 0.3}, {"note", 5}}),
            "no steady pitch found: this needs a sung or played note (one voice, not a chord or drums)");
  // Taken after the failed call. The patch below switches the oscillator off, and one undo must
  // lead back to exactly this text, which also shows that the silent resample added no undo step.
  const std::string text = h.text();
  EXPECT_EQ(h.err("synth_resample", {{"track", id}, {"slot", 4}}), "slot is 1, 2 or 3");
  (void)h.ok("synth_patch", {{"track", id}, {"params", {{"osc1_on", 0}}}});
  EXPECT_EQ(h.err("synth_resample", {{"track", id}, {"seconds", 0.3}}),
            "the patch made no sound on the held note (check that an oscillator is on and the level is up)");
  (void)h.ok("undo");
  EXPECT_EQ(h.text(), text);
}

// The recording runs without the engine lock: its write step finds the track again and fails,
// changing nothing, when the track or its Tide went away meanwhile.
TEST_F(TideMore, ResampleWriteStepRefusesATrackThatLostItsTide) {
  const std::string bass = add_track("instrument", "Bass");
  (void)h.ok("synth_patch", {{"track", bass}, {"init", true}});
  const std::string keys = add_track("instrument", "Keys");
  const std::string text = h.text();
  const std::size_t depth = h.undo_depth();
  struct Case {
    std::string track;
    const char* error;
  };
  // The first track exists but holds a Basic Synth, the second was never there. Each has an error
  // of its own, so the reason can be told to the user.
  for (const Case& c : {Case{keys, "the Tide synth was removed"}, Case{"no-such-track", "track vanished"}}) {
    const json args{{"track", c.track}};
    // Built by hand in place of a finished recording. Calling the write step directly tests the
    // lost track without having to remove it at the right moment from another thread.
    const commands::tide::StoredResample stored{
        t::recipes::UserTable{}, args, 0, 1, 1, false, 36, 2.0f, dsp::ParamMap{{"level_db", -3.0}}};
    const auto r = commands::tide::store_resample(*h.engine, stored);
    // An ASSERT, because asking a successful result for its error would make no sense.
    ASSERT_FALSE(r.ok()) << c.track;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(h.text(), text) << c.track;
    EXPECT_EQ(h.undo_depth(), depth) << c.track;
  }
  // The same step on the Tide's track stores the table and names it in the result.
  const json args{{"track", bass}};
  const auto r = commands::tide::store_resample(
      *h.engine, {t::recipes::UserTable{}, args, 1, 1, 2, true, 40, 1.0f, dsp::ParamMap{{"level_db", -3.0}}});
  ASSERT_TRUE(r.ok()) << r.error();
  // Names count slots from one and the state counts from zero, so "User 2" is found in user[1]
  // below.
  EXPECT_EQ(r.value()["table"], "User 2");
  EXPECT_EQ(r.value()["osc"], 2);
  EXPECT_EQ(r.value()["level_db"], -3.0);
  // The matched level that travelled with the recording is written to the synth in the same undo
  // step as the table.
  EXPECT_EQ(synth(bass).params.at("level_db"), -3.0);
  EXPECT_TRUE(state(bass).user[1].has_value());
  EXPECT_EQ(h.undo_depth(), depth + 1);
}

TEST_F(TideMore, UserPresetsSaveListLoadRenameDelete) {
  const std::string id = add_track("instrument", "Lead");
  (void)h.ok("synth_patch", {{"track", id}, {"preset", "Sub Sine"}, {"params", {{"pitch", 2}}}});
  (void)h.ok("synth_wavetable_make", {{"track", id}, {"partials", {1, 0.5}}, {"name", "Mine"}, {"osc", 0}});
  // Factory names are protected without regard to case, so a user preset cannot hide one of them.
  EXPECT_EQ(h.err("synth_preset_save", {{"track", id}, {"name", "sub sine"}}),
            "'sub sine' is a factory preset; save yours under another name");
  const std::size_t depth = h.undo_depth();
  // The name has spaces around it, the category a capital letter, and the tags are text instead of
  // a list. The listing below shows what becomes of each: trimmed, in lower case, and empty.
  const json saved = h.ok("synth_preset_save", {{"track", id},
                                                {"name", " My Lead "},
                                                {"category", "Lead"},
                                                {"about", "dark and wide"},
                                                {"tags", "bright"}});
  EXPECT_EQ(saved["saved"], "My Lead");
  EXPECT_EQ(saved["type"], "tide");
  EXPECT_TRUE(std::filesystem::exists(saved["file"].get<std::string>()));
  EXPECT_EQ(state(id).preset, "My Lead");  // the patch is named after it, as one undo step
  EXPECT_EQ(h.undo_depth(), depth + 1);
  (void)h.ok("undo");
  // Undo takes back the name in the patch but not the file: the preset is still listed below.
  EXPECT_EQ(state(id).preset, "Sub Sine");

  // Listed with the factory presets and alone.
  const json users = h.ok("synth_presets", {{"category", "User"}});
  // Compared as a whole, so each field of an entry is pinned. The category asked for is "User",
  // while the entry keeps "lead", the category it was saved with.
  EXPECT_EQ(users, (json{{"count", 1},
                         {"presets",
                          {{"user", json::array({{{"name", "My Lead"},
                                                  {"type", "tide"},
                                                  {"about", "dark and wide"},
                                                  {"tags", ""},
                                                  {"category", "lead"},
                                                  {"user", true}}})}}}}));
  // The 332 factory presets and this one.
  EXPECT_EQ(h.ok("synth_presets")["count"], 333);
  // "dark" is found in the description, but the preset was saved as a lead, so a search in bass
  // must leave it out. The next line finds it under its own category.
  EXPECT_EQ(h.ok("synth_presets", {{"category", "bass"}, {"query", "dark"}})["presets"].count("user"), 0u);
  EXPECT_EQ(h.ok("synth_presets", {{"category", "LEAD"}, {"query", "dark"}})["presets"]["user"].size(), 1u);
  // This listing groups the user presets of all devices by type, and the folder tells where their
  // files are.
  const json all = h.ok("fx_presets");
  EXPECT_EQ(all["presets"]["tide"][0]["name"], "My Lead");
  EXPECT_TRUE(all["folder"].is_string());
  // A type without presets gives an empty object and not an error.
  EXPECT_EQ(h.ok("fx_presets", {{"type", "compressor"}})["presets"], json::object());

  // Loading by name through synth_patch replaces every parameter and the user tables.
  (void)h.ok("synth_patch", {{"track", id}, {"init", true}, {"params", {{"level_db", 0}}}});
  (void)h.ok("synth_wavetable_make",
             {{"track", id}, {"partials", {1}}, {"name", "Other"}, {"slot", 1}, {"osc", 0}});
  // Slot 1 now holds "Other" and the pitch is back at its default, so the values checked next can
  // only have come from the preset file.
  const json loaded = h.ok("synth_patch", {{"track", id}, {"preset", "my lead"}});
  EXPECT_EQ(loaded["preset"], "My Lead");
  EXPECT_EQ(synth(id).params.at("pitch"), 2);
  EXPECT_EQ(state(id).user[0]->name, "Mine");
  // With a category the user presets are not looked at.
  EXPECT_EQ(h.err("synth_patch", {{"track", id}, {"preset", "My Lead"}, {"category", "bass"}}),
            "no 'bass' preset matches 'My Lead' (synth_presets category=bass lists them)");

  // fx_preset_load into the Tide by its target and name.
  (void)h.ok("synth_patch", {{"track", id}, {"init", true}});
  // "instrument" stands for the device in the track's instrument slot, so the caller needs no
  // plugin id.
  EXPECT_EQ(h.ok("fx_preset_load", {{"target", id}, {"plugin", "instrument"}, {"name", "MY LEAD"}}),
            (json{{"loaded", "My Lead"}, {"plugin", synth(id).name}}));
  EXPECT_EQ(synth(id).params.at("pitch"), 2);
  EXPECT_EQ(h.err("fx_preset_load", {{"target", id}, {"plugin", "instrument"}, {"name", "Nope"}}),
            "no user preset 'Nope' for " + synth(id).name + ". Saved: My Lead");

  // Rename and delete.
  EXPECT_EQ(h.ok("fx_preset_rename", {{"type", "tide"}, {"name", "My Lead"}, {"to", "Lead Two"}}),
            (json{{"renamed", "Lead Two"}}));
  // A search folds letters beyond ASCII too: "ÉTÉ" finds "Lead Été".
  (void)h.ok("fx_preset_rename", {{"type", "tide"}, {"name", "Lead Two"}, {"to", "Lead \u00c9t\u00e9"}});
  // The query differs in case from the name in each of its letters. The preset is renamed back
  // right after, because the deletions below look for "Lead Two".
  EXPECT_EQ(h.ok("synth_presets", {{"query", "\u00c9T\u00c9"}})["presets"]["user"].size(), 1u);
  (void)h.ok("fx_preset_rename", {{"type", "tide"}, {"name", "Lead \u00c9t\u00e9"}, {"to", "Lead Two"}});
  // Confirmation is asked for before the name is looked up: "Nobody" does not exist, yet the first
  // error is about confirm. With confirm set, the missing name is reported.
  EXPECT_EQ(h.err("fx_preset_delete", {{"type", "tide"}, {"name", "Nobody"}}),
            "this moves the preset to the Trash: pass confirm: true");
  EXPECT_EQ(h.err("fx_preset_delete", {{"type", "tide"}, {"name", "Nobody"}, {"confirm", true}}),
            "no user preset 'Nobody' for tide");
  EXPECT_EQ(h.ok("fx_preset_delete", {{"type", "tide"}, {"name", "Lead Two"}, {"confirm", true}}),
            (json{{"trashed", "Lead Two"}}));
  EXPECT_EQ(h.ok("synth_presets", {{"category", "user"}}), (json{{"count", 0}, {"presets", json::object()}}));
  // With no preset left the error says so and names the command that saves one, instead of ending
  // in an empty list.
  EXPECT_EQ(h.err("fx_preset_load", {{"target", id}, {"plugin", "instrument"}, {"name", "Lead Two"}}),
            "no user preset 'Lead Two' for " + synth(id).name + ". None saved yet (fx_preset_save)");
  EXPECT_EQ(h.err("synth_preset_save", {{"track", id}}), "missing 'name'");
  EXPECT_EQ(h.err("fx_preset_nonsense"), "unknown command 'fx_preset_nonsense'");
}

// Presets of other built-in devices keep no state; loading one resets what it does not hold.
TEST_F(TideMore, CompressorPresets) {
  (void)add_track("audio", "Vox");
  // Two compressors on one track: the first gives the preset "Glue" with a ratio of 5, the second
  // has an attack of 50 ms that "Glue" does not hold.
  const json a = h.ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}});
  (void)h.ok("fx_set", {{"track", "Vox"}, {"id", a["id"]}, {"params", {{"ratio", 5}}}});
  const json saved = h.ok("fx_preset_save", {{"target", "Vox"}, {"plugin", a["id"]}, {"name", "Glue"}});
  EXPECT_EQ(saved["type"], "compressor");
  const json b = h.ok("fx_add", {{"target", "Vox"}, {"type", "compressor"}});
  (void)h.ok("fx_set", {{"track", "Vox"}, {"id", b["id"]}, {"params", {{"attack_ms", 50}}}});
  (void)h.ok("fx_preset_save", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", "Slow"}});
  const json loaded = h.ok("fx_preset_load", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", "glue"}});
  EXPECT_EQ(loaded["loaded"], "Glue");
  // Copies the chain out of the project. The commands take the track by name, but the project
  // looks it up by id, which project_get supplies.
  const auto chain =
      h.engine->project().track(h.ok("project_get")["tracks"][0]["id"].get<std::string>())->chain;
  ASSERT_EQ(chain.size(), 2u);
  // A compressor's settings are all parameters, so the load must not leave an empty state text
  // behind.
  EXPECT_FALSE(chain[1].state);
  EXPECT_EQ(chain[1].params.at("ratio"), 5);
  // Keeping the old 50 would mix the two presets. at() also requires the loaded device to hold a
  // value for the attack.
  EXPECT_NE(chain[1].params.at("attack_ms"), 50);
  EXPECT_EQ(h.err("fx_preset_load", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", "Fast"}}),
            "no user preset 'Fast' for " + chain[1].name + ". Saved: Glue, Slow");
  // A preset file that is there but cannot be read says so, and why.
  std::ofstream(fx_presets::dir("compressor") / "M10.json") << "{not json";
  const std::string broken =
      h.err("fx_preset_load", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", "M10"}});
  // Checks the beginning only, since the reason that follows comes from the JSON parser.
  EXPECT_EQ(broken.rfind("the user preset 'M10' for " + chain[1].name + " cannot be read: ", 0), 0u)
      << broken;
  // Removed so that "M10" does not turn up in the list of saved names further down.
  std::filesystem::remove(fx_presets::dir("compressor") / "M10.json");
  // Long names: refused in words when saved, quoted in part when missed, and the saved names
  // listed up to ten.
  EXPECT_EQ(
      h.err("fx_preset_save", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", std::string(100'000, 'n')}}),
      "a preset's name is at most 100 characters");
  // Ten more presets make twelve with Glue and Slow. The list shows ten in sorted order, Glue and
  // P0 to P8, which leaves P9 and Slow as the "2 more".
  for (int i = 0; i < 10; ++i)
    (void)h.ok("fx_preset_save", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", "P" + std::to_string(i)}});
  // The missed name is cut to its first 40 characters and an ellipsis, so a name of 100,000
  // letters cannot flood the message.
  EXPECT_EQ(
      h.err("fx_preset_load", {{"target", "Vox"}, {"plugin", b["id"]}, {"name", std::string(100'000, 'm')}}),
      "no user preset '" + std::string(40, 'm') + "\u2026' for " + chain[1].name +
          ". Saved: Glue, P0, P1, P2, P3, P4, P5, P6, P7, P8 and 2 more");
  EXPECT_EQ(h.err("fx_preset_save", {{"target", "Vox"}, {"plugin", "nope"}, {"name", "x"}})
                .rfind("no plugin 'nope'", 0),
            0u);
}

TEST_F(TideMore, NoteExpressionCurves) {
  const std::string keys = add_track("instrument", "Keys");
  json notes = json::array();
  // Four notes one after another, with pitches 60 to 63, so the pitch in an answer tells which
  // note was meant.
  for (int i = 0; i < 4; ++i) notes.push_back({{"pitch", 60 + i}, {"start", i}, {"length", 1}});
  const std::string clip =
      h.ok("midi_clip_create", {{"track", keys}, {"start", 0}, {"length", 4}, {"notes", notes}})["id"];
  const json r =
      h.ok("midi_note_expression", {{"clip", clip}, {"note", 1.9}, {"bend", {{0.25, 0}, {0, -2}}}});
  // Notes count from one and fractions are cut off, so 1.9 is the first note. The points were
  // given as 0.25 and then 0 and come back in order of time, and the curves that were not given
  // are empty lists.
  EXPECT_EQ(r, (json{{"note", 1},
                     {"pitch", 60},
                     {"bend", {{0, -2}, {0.25, 0}}},
                     {"pressure", json::array()},
                     {"slide", json::array()}}));
  const json clamp = h.ok("midi_note_expression",
                          {{"clip", clip}, {"note", 2}, {"bend", {{-1, 200}}}, {"pressure", {{0, -0.5}}}});
  // Values are limited, not refused: the time -1 becomes 0, the start of the note, a bend of 200
  // becomes 96, and the pressure of -0.5 becomes 0.
  EXPECT_EQ(clamp["bend"], json({{0, 96}}));
  EXPECT_EQ(clamp["pressure"], json({{0, 0}}));
  const json cleared = h.ok("midi_note_expression",
                            {{"clip", clip}, {"note", 2}, {"clear", true}, {"slide", {{0, 0}, {1, 1}}}});
  // "clear" works before the new curves are written: the old bend is gone and the slide from the
  // same call is there.
  EXPECT_EQ(cleared["bend"], json::array());
  EXPECT_EQ(cleared["slide"], json({{0, 0}, {1, 1}}));
  const std::size_t depth = h.undo_depth();
  (void)h.ok("midi_note_expression", {{"clip", clip}, {"note", 2}, {"slide", {{0, 0}, {1, 1}}}});
  EXPECT_EQ(h.undo_depth(), depth);  // nothing changed
  (void)h.ok("midi_note_expression", {{"clip", clip}, {"note", 1}, {"bend", json::array()}});
  const std::string text = h.text();
  struct Case {
    json args;
    std::string error;
  };
  // An audio clip and a MIDI clip without notes beside the four-note clip.
  const std::string audio = add_track("audio", "Vox");
  // Puts an audio clip straight into the project, without a sound file. Its fixed id is the one
  // that a row of the table below asks for.
  ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
    model::Clip sound;
    sound.id = "clip_sound";
    sound.kind = model::ClipKind::audio;
    sound.length = 2;
    p.track_mut(audio)->clips.push_back(sound);
    return json::object();
  }));
  // A clip without notes leaves no valid number at all, which is why its error reads "1 to 0".
  const std::string empty = h.ok("midi_clip_create", {{"track", keys}, {"start", 30}, {"length", 1}})["id"];
  // One of the rows spells out json::array twice on purpose. Plain braces around a text and a
  // number would be read as an object with the key "0", and the test would miss the error about
  // points.
  const Case cases[] = {
      {{{"note", 1}}, "missing 'clip'"},
      {{{"clip", "zz"}, {"note", 1}}, "no clip 'zz'"},
      {{{"clip", clip}, {"note", 0}}, "'note' is 1 to 4"},
      {{{"clip", clip}, {"note", 5}}, "'note' is 1 to 4"},
      {{{"clip", clip}}, "'note' is 1 to 4"},
      {{{"clip", "clip_sound"}, {"note", 1}}, "not a MIDI clip"},
      {{{"clip", empty}, {"note", 1}}, "'note' is 1 to 0"},
      {{{"clip", clip}, {"note", 1}, {"bend", {{0}}}},
       "each point of 'bend' is [beats from the note's start, value]"},
      {{{"clip", clip}, {"note", 1}, {"bend", json::array({json::array({"0", 1})})}}, "points are numbers"},
      {{{"clip", clip}, {"note", 1}, {"bend", 3}}, "'bend' must be a list of [beats, value] points"},
  };
  const std::string before = h.text();
  for (const Case& c : cases) EXPECT_EQ(h.err("midi_note_expression", c.args), c.error) << c.args.dump();
  // Taken after the clips for the table were made, so the comparison sees the effect of the
  // failing calls alone.
  EXPECT_EQ(h.text(), before);
  (void)text;

  // The note lists of the clip commands read the same curves.
  const json with =
      json::array({{{"pitch", 60}, {"start", 0}, {"pressure", {{1, 1}, {0, 0}}}, {"bend", {{0, 200}}}},
                   {{"pitch", 62}, {"start", 1}}});
  const std::string second =
      h.ok("midi_clip_create", {{"track", keys}, {"start", 8}, {"length", 4}, {"notes", with}})["id"];
  // Without a curve in the call the command just reads. The points were given as 1 and then 0 and
  // the bend as 200, so sorting and limiting apply to clip creation as well.
  const json read = h.ok("midi_note_expression", {{"clip", second}, {"note", 1}});
  EXPECT_EQ(read["pressure"], json({{0, 0}, {1, 1}}));
  EXPECT_EQ(read["bend"], json({{0, 96}}));
  // The second note was made without curves and reads as empty, so those of the first did not
  // spread to it.
  EXPECT_EQ(h.ok("midi_note_expression", {{"clip", second}, {"note", 2}})["slide"], json::array());
  // A malformed curve fails the whole clip command, with the same wording as the command for a
  // single note.
  EXPECT_EQ(h.err("midi_clip_create", {{"track", keys},
                                       {"start", 20},
                                       {"length", 1},
                                       {"notes", {{{"pitch", 60}, {"start", 0}, {"slide", 2}}}}}),
            "'slide' must be a list of [beats, value] points");
}

TEST_F(TideMore, CatalogueEntries) {
  std::vector<std::string> names;
  // Picks this module's entries out of the full catalogue by name. The prefix "fx_preset" also
  // takes in "fx_presets".
  for (const auto& spec : h.catalogue())
    if (spec.name.starts_with("synth_") || spec.name.starts_with("fx_preset") ||
        spec.name == "midi_note_expression")
      names.push_back(std::string(spec.name));
  // Compares the order as well as the names, so a command that is added, dropped or moved has to
  // be changed here too.
  EXPECT_EQ(names,
            (std::vector<std::string>{"synth_patch", "synth_describe", "synth_presets",
                                      "synth_wavetable_make", "synth_resample", "synth_preset_save",
                                      "fx_preset_save", "fx_presets", "fx_preset_load", "fx_preset_rename",
                                      "fx_preset_delete", "midi_note_expression", "synth_tables"}));
  // Counts the entries that were looked at. Without it the loop would pass if neither name were in
  // the catalogue.
  std::size_t checked = 0;
  for (const auto& spec : h.catalogue()) {
    if (spec.name != "synth_patch" && spec.name != "fx_preset_rename") continue;
    ++checked;
    const json j = commands::spec_json(spec);
    // Both schemas refuse unknown arguments, so a misspelt one is an error and is not silently
    // ignored.
    EXPECT_EQ(j["schema"]["additionalProperties"], false);
    if (spec.name == "synth_patch") {
      EXPECT_EQ(j["schema"]["required"], json::array({"track"}));
      // The rows of "mods" are the exception: their schema does not say anything about further
      // keys.
      EXPECT_FALSE(j["schema"]["properties"]["mods"]["items"].contains("additionalProperties"));
      EXPECT_EQ(j["read_only"], false);
    } else {
      // An argument without a description still has the field, as an empty text.
      EXPECT_EQ(j["schema"]["properties"]["name"]["description"], "");
    }
  }
  EXPECT_EQ(checked, 2u);
}

}  // namespace
