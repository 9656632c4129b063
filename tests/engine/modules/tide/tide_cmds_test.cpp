/*
 * Checks the Tide synth commands that patch, describe and list, by sending them to a test engine
 * and comparing answers, error texts and stored parameters. Each test starts from an empty
 * project, adds a track and lets synth_patch put the synth there, since the describing commands
 * fail on a track without one. Undo depth and project text show whether a command changed the
 * project, and in how many steps.
 */
#include "engine/modules/tide/tide_cmds.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/engine/commands/harness.h"

namespace {

using nlohmann::json;

struct TideCommands : ::testing::Test {
  cmdtest::Harness h{commands::tide::command_list()};
  // Returns the new track's id. Tests use it beside the track's name, since the commands accept
  // either.
  std::string add_track(const char* kind, const char* name) {
    return h.ok("track_add", {{"kind", kind}, {"name", name}})["id"].get<std::string>();
  }
};

TEST_F(TideCommands, PatchPutsATideOnTheTrackAndReplacesAnotherInstrument) {
  const std::string id = add_track("instrument", "Keys");
  const std::size_t before = h.undo_depth();
  const std::string with_basic = h.text();
  // Both names differ from the stored ones in case, "keys" for Keys and "sub sine" for Sub Sine,
  // and the answer gives the preset's proper spelling.
  const json r = h.ok("synth_patch", {{"track", "keys"}, {"preset", "sub sine"}});
  EXPECT_EQ(r["preset"], "Sub Sine");
  EXPECT_NE(r["summary"].get<std::string>().find("filter1: lp12 300 Hz"), std::string::npos) << r["summary"];
  EXPECT_EQ(r["mods"].size(), 5u);
  EXPECT_EQ(r["mods"][0]["to"], "pitch");
  EXPECT_TRUE(r["plugin"].is_string());
  // A new instrument track already holds a Basic Synth. Swapping it and setting the patch are one
  // undo step, so a single undo brings back the exact earlier text.
  EXPECT_EQ(r["replaced"], "Basic Synth");
  EXPECT_EQ(h.undo_depth(), before + 1);
  (void)h.ok("undo");
  EXPECT_EQ(h.text(), with_basic);
  (void)h.ok("redo");
  // The same patch again changes nothing: no undo step.
  (void)h.ok("synth_patch", {{"track", id}});
  // The redo restored the one step, and the patch call that names nothing but the track added
  // none.
  EXPECT_EQ(h.undo_depth(), before + 1);
  // Parameters by name and text, modulation rows, and the init patch.
  const json p =
      h.ok("synth_patch", {{"track", id},
                           {"params", {{"filter1_type", "moog"}, {"osc2_on", "yes"}, {"voices", 7.5}}},
                           {"mods", json::array({{{"from", "lfo1"}, {"to", "cutoff"}, {"amount", 0.25}}})}});
  const dsp::ParamMap params = h.engine->project().track(id)->instrument->params;
  // Values are converted before they are stored: "moog" is another word for the choice the summary
  // calls ladder, number 7, and 7.5 voices become 8.
  EXPECT_EQ(params.at("filter1_type"), 7);
  EXPECT_EQ(params.at("voices"), 8);
  // The 300 Hz come from the preset loaded earlier: parameters that a call does not mention keep
  // their values.
  EXPECT_NE(p["summary"].get<std::string>().find("filter1: ladder 300 Hz"), std::string::npos)
      << p["summary"];
  // "cutoff" is short for filter1_cutoff, and the new row is added after those of the preset.
  EXPECT_EQ(p["mods"].back()["to"], "filter1_cutoff");
  const json init = h.ok("synth_patch", {{"track", id}, {"init", true}});
  EXPECT_TRUE(init["preset"].is_null());
  // Only the map is empty, not the sound: a parameter that is missing from it has its default, and
  // the summary still describes oscillator 1.
  EXPECT_TRUE(h.engine->project().track(id)->instrument->params.empty());
  EXPECT_NE(init["summary"].get<std::string>().find("osc1: Basic Shapes pos 0"), std::string::npos);
}

// fx_params of a Tide: the rows the init patch uses (every row with all), choices by name and a
// destination row's range as the number of destinations.
TEST_F(TideCommands, ParameterListShowsTheRowsInUse) {
  const std::string id = add_track("instrument", "Keys");
  const json made = h.ok("synth_patch", {{"track", id}, {"init", true}});
  const json device = {{"target", id}, {"plugin", made["plugin"]}};
  const json used = h.ok("fx_params", device);
  // 63 rows are in use out of the 501 that "all" returns, so an unused part of the synth does not
  // fill the answer.
  ASSERT_EQ(used.size(), 63u);
  json with_all = device;
  with_all["all"] = true;
  EXPECT_EQ(h.ok("fx_params", with_all).size(), 501u);
  // Keyed by name, so the checks below do not depend on the order of the rows.
  std::map<std::string, json> rows;
  for (const json& row : used) rows[row["name"].get<std::string>()] = row;
  EXPECT_EQ(rows.at("osc1_table")["choice"], "Basic Shapes");
  EXPECT_EQ(rows.at("mod1_dst")["max"], 146);
  EXPECT_EQ(rows.at("mod1_dst")["choice"], "none");
  EXPECT_FALSE(rows.count("osc2_table"));  // oscillator 2 is off: only its switch is listed
  // A switch is a plain on or off value and carries no choice name.
  EXPECT_FALSE(rows.at("osc1_on").contains("choice"));
}

TEST_F(TideCommands, ErrorsLeaveTheProjectAsItWas) {
  const std::string audio = add_track("audio", "Vox");
  const std::string synth = add_track("instrument", "Lead");
  const std::string text = h.text();
  struct Case {
    json args;
    std::string error;
  };
  // Each row is a call and its exact error. The choice 'o' occurs in poly, mono and legato alike
  // and is refused, not guessed at, and the misspelt 'cutof' is answered with the names close to
  // it.
  const Case cases[] = {
      {json::object(), "missing 'track'"},
      {{{"track", audio}}, "'Vox' is not an instrument track; add one with track_add kind=instrument"},
      {{{"track", synth}, {"preset", "xy"}}, "no preset named 'xy'. synth_presets lists them by category"},
      {{{"track", synth}, {"params", {{"cutof", 1}}}},
       "Tide has no parameter 'cutof'. Close: filter1_cutoff, filter2_cutoff, fx_filter_cutoff"},
      {{{"track", synth}, {"params", {{"mode", "o"}}}},
       "'o' is not a choice for mode. Use one of: poly, mono, legato"},
      {{{"track", synth}, {"mods", json::array({{{"to", "pitch"}, {"amount", 1}}})}},
       "each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)"},
      {{{"track", synth}, {"mods", 3}}, "'mods' must be an array of { from, to, amount, via? }"},
      {{{"track", synth}, {"category", "polka"}},
       "unknown category 'polka'. Categories: bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, "
       "arp, fx, drums, vocal, texture, huge, funk, house, electro, dubstep, dnb, drone, edm, synthwave"},
  };
  for (const Case& c : cases) EXPECT_EQ(h.err("synth_patch", c.args), c.error) << c.args.dump();
  // One comparison after the loop covers all the rows, since a change made by any of them would
  // still be in the text.
  EXPECT_EQ(h.text(), text);
  EXPECT_EQ(h.err("synth_describe", {{"track", synth}}),
            "track 'Lead' has no Tide synth; synth_patch puts one there");
  EXPECT_EQ(h.err("synth_nothing", json::object()), "unknown command 'synth_nothing'");
}

TEST_F(TideCommands, DescribePresetsAndTables) {
  const std::string id = add_track("instrument", "Bass");
  (void)h.ok("synth_patch", {{"track", id}, {"category", "bass"}, {"preset", "reese"}});
  const json d = h.ok("synth_describe", {{"track", "bass"}});
  EXPECT_EQ(d["preset"], "Reese");
  // The newline in front makes sure that the effects start a line of their own in the summary.
  EXPECT_NE(d["summary"].get<std::string>().find("\nfx: phaser "), std::string::npos) << d["summary"];
  EXPECT_TRUE(d["plugin"].is_string());
  const json all = h.ok("synth_presets");
  EXPECT_EQ(all["count"], 332);
  // The category is matched without regard to case, and the answer groups its presets under the
  // lower case name. Two presets match, with the exact name first.
  const json bass = h.ok("synth_presets", {{"category", "Bass"}, {"query", "reese"}});
  EXPECT_EQ(bass["count"], 2);
  EXPECT_EQ(bass["presets"]["bass"][0]["name"], "Reese");
  const json tables = h.ok("synth_tables", {{"query", "vowel"}});
  ASSERT_GE(tables["count"].get<int>(), 3);
  EXPECT_EQ(tables["tables"]["vocal"][0]["name"], "Vowels");
  // The factory tables take the numbers 0 to 159, which makes 160 the first number of a user
  // table.
  EXPECT_EQ(h.ok("synth_tables")["count"], 160);
}

}  // namespace
