/*
 * Drives the Videz commands through a test harness and checks the answers, the parameters stored
 * in the project and the undo history. Most tests add an instrument track, put Videz on it with
 * videz_patch and then read, change or play that device by its track. What a command answers and
 * what the project keeps are checked apart, since names such as "square" are stored as numbers.
 * Where the commands cannot easily set up a case, a test goes beneath them: it calls the device's
 * helper functions directly or writes into the engine's state.
 */
#include "engine/modules/videz/videz_cmds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/engine/io_shared.h"
#include "engine/modules/videz/support.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;

// Points the settings at a temporary folder, so user presets saved by one test are not seen by the
// next. The folder is declared before the harness and so outlives it, and the destructor clears
// the variable while the folder still exists.
struct VidezCommands : ::testing::Test {
  VidezCommands() { setenv("TEMBRIX_SETTINGS_DIR", settings.path().c_str(), 1); }
  ~VidezCommands() override { unsetenv("TEMBRIX_SETTINGS_DIR"); }
  test_support::TempDir settings{"videz-cmds"};
  cmdtest::Harness h{commands::videz::command_list()};
  std::string add_track(const char* kind, const char* name) {
    return h.ok("track_add", {{"kind", kind}, {"name", name}})["id"].get<std::string>();
  }
  // Reads the stored parameters out of the project's text rather than from a command's answer, so
  // a value that was answered but not kept is noticed. For an unknown track it returns null, and a
  // comparison with any expected value then fails.
  json params(const std::string& track) {
    const json p = json::parse(h.text());
    for (const json& t : p["tracks"])
      if (t["id"] == track) return t["instrument"]["params"];
    return json();
  }
};

TEST_F(VidezCommands, PatchPutsVidezOnTheTrackWithOneUndoStep) {
  const std::string id = add_track("instrument", "Bass");
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  // The track was added as Bass and is found as bass: names match without regard to case here, and
  // the id works as well.
  const json r = h.ok("videz_patch", {{"track", "bass"}, {"preset", "Acid Wire"}});
  EXPECT_EQ(r["preset"], "Acid Wire");
  EXPECT_EQ(r["instrument"], "Videz");
  // A new instrument track already holds an instrument, and the answer names the one that Videz
  // took the place of.
  EXPECT_EQ(r["replaced"], "Basic Synth");
  EXPECT_TRUE(r["plugin"].is_string());
  EXPECT_NE(r["filter"].get<std::string>().find("resonance 0.78"), std::string::npos);
  EXPECT_EQ(h.undo_depth(), depth + 1);
  // The same preset again changes nothing and records nothing.
  (void)h.ok("videz_patch", {{"track", id}, {"preset", "Acid Wire"}});
  EXPECT_EQ(h.undo_depth(), depth + 1);
  // Params keep the preset's name; init clears it.
  EXPECT_EQ(
      h.ok("videz_patch", {{"track", id}, {"params", {{"cutoff", 900}, {"osc1_wave", "square"}}}})["preset"],
      "Acid Wire");
  // Choices are stored by position: the name "square" goes in and the number 3 is kept.
  EXPECT_EQ(params(id)["osc1_wave"], 3);
  EXPECT_TRUE(h.ok("videz_patch", {{"track", id}, {"init", true}})["preset"].is_null());
  const json d = h.ok("videz_describe", {{"track", id}});
  EXPECT_EQ(d["changed"], json::object());
  (void)h.ok("undo");
  (void)h.ok("undo");
  (void)h.ok("undo");
  // Three undos are enough for four calls, because repeating the preset recorded nothing. They
  // take back the init, the parameters and the preset, down to the track as it was added.
  EXPECT_EQ(h.text(), before);
  // Two edits of one gesture are one undo step.
  const std::size_t now = h.undo_depth();
  (void)h.ok("videz_patch", {{"track", id}, {"params", {{"cutoff", 500}}}, {"gesture", "knob"}});
  (void)h.ok("videz_patch", {{"track", id}, {"params", {{"cutoff", 600}}}, {"gesture", "knob"}});
  // The shared gesture name joins the two cutoff edits; without it each would be its own step.
  EXPECT_EQ(h.undo_depth(), now + 1);
  // The panel's marker is not a time.
  EXPECT_EQ(h.ok("videz_patch", {{"track", id}, {"from", "panel"}})["instrument"], "Videz");
  // The device's former command names still work.
  EXPECT_EQ(h.ok("derazir_describe", {{"track", id}})["plugin"],
            h.ok("videz_describe", {{"track", id}})["plugin"]);
}

TEST_F(VidezCommands, ErrorsLeaveTheProjectAsItWas) {
  const std::string audio = add_track("audio", "Vox");
  const std::string synth = add_track("instrument", "Lead");
  (void)h.ok("videz_patch", {{"track", synth}});
  // Taken after Videz is on the track, so the refused calls have a real device they could have
  // changed by mistake.
  const std::string text = h.text();
  const std::size_t depth = h.undo_depth();
  // The case with the misspelt cutof also names a valid preset, so a preset applied before the
  // parameters are checked would show in the project text. The last pattern has 17 steps, one more
  // than fits.
  const std::pair<std::string, json> patch_errors[] = {
      {"missing 'track'", json::object()},
      {"'Vox' is not an instrument track; add one with track_add kind=instrument", {{"track", audio}}},
      {"no lead preset like 'xyz'", {{"track", synth}, {"category", "lead"}, {"preset", "xyz"}}},
      {"Videz has no parameter 'cutof'",
       {{"track", synth}, {"preset", "Acid Wire"}, {"params", {{"cutof", "7"}}}}},
      {"a pattern has at most 16 steps",
       {{"track", synth}, {"pattern", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"}}},
  };
  for (const auto& [error, args] : patch_errors) EXPECT_EQ(h.err("videz_patch", args), error) << args.dump();
  // The step number must be present and lie between 1 and 16. A fraction above 16 is refused,
  // while one inside the range is accepted, as 2.9 is in the sequencer test below. The null case
  // shows that the short key on is reported under its parameter name, seq_on.
  const std::pair<std::string, json> seq_errors[] = {
      {"each step needs step: 1-16", {{"track", synth}, {"steps", {{{"step", 0}}}}}},
      {"each step needs step: 1-16", {{"track", synth}, {"steps", {{{"note", 5}}}}}},
      {"each step needs step: 1-16", {{"track", synth}, {"steps", {{{"step", 16.5}}}}}},
      {"'seq_on' needs a number or a name", {{"track", synth}, {"on", nullptr}}},
  };
  for (const auto& [error, args] : seq_errors) EXPECT_EQ(h.err("videz_seq", args), error) << args.dump();
  // One comparison after both loops covers every refused call above it.
  EXPECT_EQ(h.text(), text);
  EXPECT_EQ(h.undo_depth(), depth);
  EXPECT_EQ(h.err("videz_describe", {{"track", audio}}),
            "track 'Vox' has no Videz; videz_patch puts one there");
  // A name under the former prefix is answered as its current name is.
  const std::pair<const char*, const char*> unknown[] = {
      {"videz_nothing", "videz_nothing"}, {"derazir_nothing", "videz_nothing"}, {"derazir_", "videz_"}};
  for (const auto& [name, current] : unknown)
    EXPECT_EQ(h.err(name), "unknown command '" + std::string(current) + "'") << name;
}

TEST_F(VidezCommands, ArpeggiatorAndSequencerSettings) {
  const std::string id = add_track("instrument", "Lead");
  (void)h.ok("videz_patch", {{"track", id}});
  const std::size_t depth = h.undo_depth();
  // A call without any key the arpeggiator knows only reads its settings, and the undo depth below
  // confirms that nothing was recorded.
  const json read = h.ok("videz_arp", {{"track", id}, {"length", 8}});  // not an arp key: reads
  EXPECT_EQ(read, json({{"on", false},
                        {"mode", "up"},
                        {"octaves", 1.0},
                        {"rate", "1/16"},
                        {"gate", 0.5},
                        {"swing", 0.0},
                        {"latch", false}}));
  EXPECT_EQ(h.undo_depth(), depth);
  (void)h.ok("videz_arp", {{"track", id}, {"on", true}, {"mode", "up_down"}, {"rate", "1/8"}});
  const json seq = h.ok("videz_seq", {{"track", id}, {"on", true}, {"pattern", "0 0! 12 r 7/ 5 3~ 3"}});
  // Two calls, two steps: switching the arpeggiator off belongs to the sequencer's own step.
  EXPECT_EQ(h.undo_depth(), depth + 2);
  // The length follows from the pattern, which has eight steps. The fourth, r, is a rest and has
  // index 3 in the answer.
  EXPECT_EQ(seq["length"], 8);
  EXPECT_EQ(seq["pattern"], "0 0! 12 r 7/ 5 3~ 3");
  EXPECT_EQ(seq["steps"][3]["rest"], true);
  EXPECT_FALSE(h.ok("videz_arp", {{"track", id}})["on"]);  // the sequencer turned it off
  (void)h.ok("videz_arp", {{"track", id}, {"on", 1}});     // only the boolean switches the other off
  EXPECT_TRUE(h.ok("videz_seq", {{"track", id}})["on"]);
  const json steps =
      h.ok("videz_seq", {{"track", id},
                         {"pattern", "0 0 0 0"},
                         {"length", 16},
                         {"steps", {{{"step", 3}, {"note", 7}}, {{"step", 2.9}, {"accent", true}}}},
                         {"transpose", 2.5}});
  // The arguments work together. Transpose 2.5 is rounded to 3, so each 0 becomes 3 and the note 7
  // on step 3 becomes 10. Step 2.9 counts as step 2 and gets the accent. Steps 5 to 8 held other
  // notes and marks from the earlier pattern and now read as plain 3, so a new pattern clears what
  // it does not mention.
  EXPECT_EQ(steps["pattern"], "3 3! 10 3 3 3 3 3 3 3 3 3 3 3 3 3");
  const json high = h.ok("videz_seq", {{"track", id}, {"transpose", 30}});
  // Notes stop at 24: step 1 held 3, and 3 + 30 would be 33.
  EXPECT_EQ(high["steps"][0]["note"], 24);
}

TEST_F(VidezCommands, SequenceIntoAClip) {
  const std::string id = add_track("instrument", "Bass");
  (void)h.ok("videz_patch", {{"track", id}, {"params", {{"seq_on", 1}}}});
  // An empty object is enough to ask for a clip; root, length and start then take their defaults.
  const json r = h.ok("videz_seq", {{"track", id}, {"to_clip", json::object()}});
  ASSERT_TRUE(r.contains("clip")) << r.dump();
  // The sequencer is switched off once its notes are in the clip.
  EXPECT_FALSE(r["on"]);
  EXPECT_EQ(r["clip"]["notes"], 16);
  EXPECT_EQ(r["clip"]["start"], 0);
  // 16 steps of 1/16 last 0.125 s each, so the clip is 2 s long. The clip is measured in seconds,
  // but its notes are placed in beats, where one step is 0.25.
  EXPECT_EQ(r["clip"]["length"], 2);
  const json p = json::parse(h.text());
  const json& clip = p["tracks"].back()["clips"].back();
  EXPECT_EQ(clip["name"], "Bass sequence");
  EXPECT_EQ(clip["notes"][1]["start"], 0.25);
  // Half a step, because the notes are gated.
  EXPECT_EQ(clip["notes"][1]["length"], 0.125);
  EXPECT_EQ(clip["notes"][1]["pitch"], 48);
  // A glide step with the glide time off switches legato glide on; a swung pattern is late.
  const json g = h.ok("videz_seq", {{"track", id},
                                    {"pattern", "0/ 0 0 0"},
                                    {"swing", 0.33},
                                    {"to_clip", {{"root", 200}, {"bars", 0.1}, {"start", "bar 2"}}}});
  // 0.1 bar is less than two sixteenths, yet all four steps of the pattern are written.
  EXPECT_EQ(g["clip"]["notes"], 4);
  EXPECT_EQ(g["clip"]["start"], 2);
  const json after = json::parse(h.text());
  const json& glide_clip = after["tracks"].back()["clips"].back();
  // A root of 200 is above the MIDI range and ends at its top note, 127.
  EXPECT_EQ(glide_clip["notes"][0]["pitch"], 127);
  // The glide step is held a little past its full 0.25 beat, where a plain step is released at
  // half of it.
  EXPECT_NEAR(glide_clip["notes"][0]["length"].get<double>(), 0.255, 1e-9);
  // Swing delays the second step by its share of a step: 0.33 × 0.25 = 0.0825 beat.
  EXPECT_NEAR(glide_clip["notes"][1]["start"].get<double>(), 0.25 + 0.0825, 1e-9);
  EXPECT_EQ(params(id)["glide_ms"], 70);
  EXPECT_EQ(params(id)["glide_mode"], 1);
  // Only the presence of an error is checked; the wording for a place that does not exist is left
  // open.
  EXPECT_FALSE(h.err("videz_seq", {{"track", id}, {"to_clip", {{"start", "nowhere"}}}}).empty());
}

TEST_F(VidezCommands, UserPresetsSaveListAndLoad) {
  const std::string id = add_track("instrument", "Bass");
  (void)h.ok("videz_patch", {{"track", id}, {"preset", "Rubber Funk"}, {"params", {{"cutoff", 333}}}});
  EXPECT_EQ(h.ok("videz_presets", {{"category", "User"}}), json({{"count", 0}, {"presets", json::object()}}));
  // Factory names are protected whatever their case, so a user preset cannot hide one.
  EXPECT_EQ(h.err("videz_preset_save", {{"track", id}, {"name", "ACID wire"}}),
            "'ACID wire' is a factory preset; save yours under another name");
  // The untidy input is deliberate. The spaces around the name are trimmed, the category is stored
  // in lower case, and the tag 3 is dropped because it is not text.
  const json saved =
      h.ok("videz_preset_save",
           {{"track", id}, {"name", "  Night Bass "}, {"category", "Bass"}, {"tags", {"warm", 3, "dark"}}});
  EXPECT_EQ(saved["saved"], "Night Bass");
  EXPECT_EQ(saved["type"], "videz");
  EXPECT_TRUE(std::filesystem::exists(saved["file"].get<std::string>()));
  // Saving also gives the device the new preset's name.
  EXPECT_EQ(h.ok("videz_describe", {{"track", id}})["preset"], "Night Bass");
  // Both words of the query match here, each through a different tag.
  const json listed = h.ok("videz_presets", {{"category", "bass"}, {"query", "warm dark"}});
  EXPECT_EQ(listed["presets"]["user"][0]["tags"], "warm dark");
  EXPECT_EQ(listed["presets"]["user"][0]["category"], "bass");
  // The number is exact, so adding or removing a preset in the listing means changing it here.
  EXPECT_EQ(h.ok("videz_presets")["count"], 139);
  EXPECT_EQ(
      h.err("videz_presets", {{"category", "drums"}}),
      "no category 'drums'. Categories: bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, modern");
  // Loading by name: the user preset over the defaults, then the params.
  (void)h.ok("videz_patch", {{"track", id}, {"init", true}});
  // The init before this call put cutoff back to its default, so the 333 below can only come from
  // the saved file. Resonance shows that parameters sent along are applied after the preset. The
  // answer gives the name as it was saved, not as it was typed.
  const json loaded =
      h.ok("videz_patch", {{"track", id}, {"preset", "night bass"}, {"params", {{"resonance", 0.5}}}});
  EXPECT_EQ(loaded["preset"], "Night Bass");
  EXPECT_EQ(params(id)["cutoff"], 333);
  EXPECT_EQ(params(id)["resonance"], 0.5);
}

TEST_F(VidezCommands, EditStateFindsTheDeviceAnywhereInTheProject) {
  // A limiter on the master stands in for the device, since edit_state goes by the id alone and
  // does not ask what kind of device it finds.
  const std::string fx = h.ok("fx_add", {{"target", "master"}, {"type", "limiter"}})["id"].get<std::string>();
  const std::size_t depth = h.undo_depth();
  (void)commands::videz::edit_state(*h.engine, "no-such-device", "Night Bass");
  // An unknown id is ignored without recording a step.
  EXPECT_EQ(h.undo_depth(), depth);
  (void)commands::videz::edit_state(*h.engine, fx, "Night Bass");
  EXPECT_EQ(h.engine->project().master.chain.at(0).state, R"({"preset":"Night Bass"})");
  EXPECT_EQ(h.undo_depth(), depth + 1);
  // Only the first device with the id is renamed, tracks before the master.
  const std::string track = add_track("instrument", "Lead");
  const std::string on_track =
      h.ok("fx_add", {{"target", track}, {"type", "limiter"}})["id"].get<std::string>();
  // Gives both devices the same id by writing into the project directly, to make the order of the
  // search visible.
  h.engine->lock_state()->project.master.chain.at(0).id = on_track;
  (void)commands::videz::edit_state(*h.engine, on_track, "Acid Line");
  const model::Project p = h.engine->project();
  // The master's device keeps the name from before, which shows that the search ended at the
  // track.
  EXPECT_EQ(p.master.chain.at(0).state, R"({"preset":"Night Bass"})");
  EXPECT_EQ(p.track(track)->chain.at(0).state, R"({"preset":"Acid Line"})");
}

TEST_F(VidezCommands, AuditionPlaysOnThePreviewVoice) {
  const std::string id = add_track("instrument", "Bass");
  (void)h.ok("videz_patch", {{"track", id}, {"init", true}});
  const std::string text = h.text();
  EXPECT_EQ(h.err("videz_audition"), "give a preset or a track");
  // Note 200 is beyond the MIDI range and is still accepted.
  const json r = h.ok("videz_audition", {{"preset", "Acid Wire"}, {"note", 200}});
  EXPECT_EQ(r["playing"], "Acid Wire");
  EXPECT_NEAR(r["seconds"].get<double>(), 1.72 + 1.2, 1e-9);
  // A reference to the engine's live preview state. It is read with load() because that state is
  // atomic, and it changes as the commands below start and stop the sound.
  auto& preview = h.engine->shared().preview;
  EXPECT_EQ(preview.state.load(), sounds::preview::playing);
  // With a track and no preset, the device's present settings are played, and the note may be
  // given by name.
  const json current = h.ok("videz_audition", {{"track", "bass"}, {"note", "C3"}});
  EXPECT_EQ(current["playing"], "current sound");
  EXPECT_NEAR(current["seconds"].get<double>(), 2.35 + 1.2, 1e-9);  // the lead phrase
  EXPECT_EQ(h.ok("videz_audition", {{"stop", true}}), json({{"stopped", true}}));
  // Stopping starts a fade and does not cut the sound at once.
  EXPECT_EQ(preview.state.load(), sounds::preview::fading);
  // Set by hand instead of starting a recording. While the flag is on, an audition is refused.
  preview.count_in.store(true);
  EXPECT_EQ(h.err("videz_audition", {{"preset", "Acid Wire"}}), "a count-in is running");
  // None of these calls, played, stopped or refused, changed the project.
  EXPECT_EQ(h.text(), text);
}

TEST_F(VidezCommands, FxSetTakesChoiceNamesAndSwitchWords) {
  // Calls the conversion on its own, so that values and errors can be checked without a track.
  const auto read = [](const json& args) { return commands::device_params("videz", args); };
  const auto got = read({{"params", {{"osc1_wave", "saw"}, {"delay_on", true}, {"cutoff", 700}}}});
  ASSERT_TRUE(got.ok());
  // All values come out as numbers: the choice name becomes its position, the switch becomes 1,
  // and a plain number stays as it is.
  EXPECT_EQ(*got.value(), (dsp::ParamMap{{"osc1_wave", 2}, {"delay_on", 1}, {"cutoff", 700}}));
  EXPECT_EQ(read({{"params", {{"cutof", "700"}}}}).error(), "Videz has no parameter 'cutof'");
  // A number or a switch on a name Videz lacks is refused by the name too, before the values
  // of the names after it.
  EXPECT_EQ(read({{"params", {{"cutof", 700}}}}).error(), "Videz has no parameter 'cutof'");
  // JSON objects are walked in key order, so aaa is reached before cutoff and its error comes
  // first, although the null is wrong too.
  EXPECT_EQ(read({{"params", {{"aaa", true}, {"cutoff", nullptr}}}}).error(), "Videz has no parameter 'aaa'");
  EXPECT_EQ(read({{"params", {{"cutoff", nullptr}}}}).error(), "parameter 'cutoff' must be a number");
  EXPECT_EQ(read({{"params", {1, 2}}}).error(), "'params' must be an object of name → number");
  // Null parameters are not an error; the result is a success that holds nothing.
  EXPECT_FALSE(read({{"params", nullptr}}).value());
  const std::string id = add_track("instrument", "Lead");
  const json r = h.ok("videz_patch", {{"track", id}});
  (void)h.ok("fx_set",
             {{"target", id}, {"plugin", r["plugin"]}, {"params", {{"slope", "12"}, {"spring_on", "on"}}}});
  // The text "12" was looked up as the name of a choice and stored as its position, 1. It was not
  // taken as the number 12.
  EXPECT_EQ(params(id)["slope"], 1);
  EXPECT_EQ(params(id)["spring_on"], 1);
  // The name is checked before the value.
  EXPECT_EQ(h.err("fx_set", {{"target", id}, {"plugin", r["plugin"]}, {"params", {{"cutof", "700"}}}}),
            "Videz has no parameter 'cutof'");
  EXPECT_EQ(h.err("fx_set", {{"target", id}, {"plugin", r["plugin"]}, {"params", {{"cutof", 700}}}}),
            "Videz has no parameter 'cutof'");
}

TEST_F(VidezCommands, CatalogueEntries) {
  const auto list = commands::specs_of(commands::videz::command_list());
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s.name);
  // The checks below pick entries by index, so this order must hold for them to test the right
  // command.
  EXPECT_EQ(names, (std::vector<std::string>{"videz_patch", "videz_describe", "videz_presets", "videz_arp",
                                             "videz_seq", "videz_audition", "videz_preset_save"}));
  EXPECT_TRUE(list[1].read_only);
  EXPECT_TRUE(list[2].read_only);
  // An audition leaves the project alone but starts a sound, so it is not marked read-only.
  EXPECT_FALSE(list[5].read_only);
  EXPECT_EQ(
      list[0].schema["properties"]["category"]["description"],
      "bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, modern. Alone it loads that category's "
      "first patch.");
  EXPECT_EQ(list[3].schema["properties"]["on"]["description"], "");
  EXPECT_EQ(list[6].schema["required"], json({"track", "name"}));
  // The list of required arguments is present even when it is empty.
  EXPECT_EQ(list[2].schema["required"], json::array());
  std::size_t in_catalogue = 0;
  // rfind with position 0 matches only at the start of the name. The count is taken over the
  // harness's whole catalogue, so a command registered twice would show as well.
  for (const auto& s : h.catalogue()) in_catalogue += s.name.rfind("videz_", 0) == 0 ? 1 : 0;
  EXPECT_EQ(in_catalogue, 7u);
}

}  // namespace
