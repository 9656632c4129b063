/*
 * Checks the factory presets from their text to their sound. The first tests read preset data
 * only: the built-in list, the sparse parameter maps and error texts that parsing gives, and how
 * names and search words resolve. The last test loads each preset into one shared synthesizer and
 * judges the levels that the tide_test helpers measure. Counts, names and messages are written out
 * as literals, so a change to the preset list or to an error text has to be matched here.
 */
#include "engine/dsp/tide/presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "engine/dsp/tide/baked.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/tide.h"
#include "tests/engine/dsp/tide/preset_measure.h"

namespace {

using namespace dsp::tide;

// Keeps the order of the list, so a test can check ranking by position. Every pointer must be
// non-null.
std::vector<std::string> names_of(const std::vector<const presets::Preset*>& list) {
  std::vector<std::string> out;
  for (const auto* p : list) out.push_back(p->name);
  return out;
}

TEST(TidePresets, FactoryListHasEveryCategoryInOrder) {
  const auto& list = presets::all();
  // Stops the test here on a wrong size, since front() and back() below need a list that is not
  // empty.
  ASSERT_EQ(list.size(), 332u);
  const std::map<std::string, int> counts_wanted = {
      {"bass", 20},    {"lead", 14},  {"supersaw", 8}, {"pluck", 12}, {"keys", 10},     {"pad", 14},
      {"strings", 6},  {"brass", 6},  {"bell", 8},     {"arp", 8},    {"vocal", 4},     {"fx", 12},
      {"texture", 6},  {"drums", 22}, {"huge", 12},    {"funk", 24},  {"house", 15},    {"electro", 15},
      {"dubstep", 30}, {"dnb", 15},   {"drone", 15},   {"edm", 32},   {"synthwave", 24}};
  std::map<std::string, int> counts;
  for (const auto& p : list) {
    // A category missing from the wanted map gets its own entry here, so the comparison below
    // fails on an unexpected category as well as on a wrong count.
    ++counts[p.category];
    EXPECT_FALSE(p.description.empty()) << p.name;
    EXPECT_FALSE(p.tags.empty()) << p.name;
  }
  EXPECT_EQ(counts, counts_wanted);
  EXPECT_EQ(list.front().name, "Sub Sine");
  EXPECT_EQ(list.back().name, "Hex Tom");
}

TEST(TidePresets, ParsesTheWorkedExample) {
  const auto& sub = *presets::find("Sub Sine").value();
  const dsp::ParamMap& m = sub.params;
  EXPECT_EQ(m.at("level_db"), -2.2);
  // at() throws on a missing key, so this also shows that an explicit 0 is stored and not taken
  // for an unset value.
  EXPECT_EQ(m.at("osc1_phase_rand"), 0);
  EXPECT_EQ(m.at("filter1_on"), 1);
  EXPECT_EQ(m.at("filter1_cutoff"), 300);
  EXPECT_EQ(m.at("mode"), 1);
  EXPECT_EQ(m.at("voices"), 1);
  EXPECT_FALSE(m.contains("osc1_on"));  // equal to its default
  EXPECT_FALSE(m.contains("env2_sustain"));
  // Routes are stored as ordinary parameters; collect_mods gathers them into a list with a
  // destination row and an amount.
  const auto mods = collect_mods(m);
  ASSERT_EQ(mods.size(), 5u);
  EXPECT_EQ(mods[0].destination, *index("pitch"));
  EXPECT_EQ(mods[0].amount, 0.08);
  // The derived preset keeps its own level and updates the existing route instead of adding one.
  const auto& punchy = *presets::find("808 Punchy").value();
  EXPECT_EQ(punchy.params.at("level_db"), 0.2);
  EXPECT_EQ(punchy.params.at("env1_decay_ms"), 700);
  const auto pm = collect_mods(punchy.params);
  // An appended route would make six and leave the first amount at the parent's 0.08; the update
  // keeps five and changes it to 0.3.
  ASSERT_EQ(pm.size(), 5u);
  EXPECT_EQ(pm[0].amount, 0.3);
}

TEST(TidePresets, TextErrors) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"osc1: level=1", "presets.txt line 1: settings before the first preset"},
      {"= A | bass | d", "presets.txt line 1: header needs name | category | description | tags"},
      {"= A | basses | d | t", "presets.txt line 1: unknown category 'basses'"},
      {"= A | bass | d | t | loud", "presets.txt line 1: bad level"},
      // Only digits make a number: "nan", "inf" and a doubled sign are no level or amount.
      {"= A | bass | d | t | nan", "presets.txt line 1: bad level"},
      {"= A | bass | d | t | -inf", "presets.txt line 1: bad level"},
      {"= A | bass | d | t | +-3", "presets.txt line 1: bad level"},
      {"= A | bass | d | t\nmod: env2>pitch=inf", "presets.txt line 2: bad amount in 'env2>pitch=inf'"},
      {"= A | bass | d | t\n@ B", "presets.txt line 2: no earlier preset 'B'"},
      {"= A | bass | d | t\nosc1 level=1", "presets.txt line 2: expected 'section: key=value'"},
      {"= A | bass | d | t\ntables: a b c d", "presets.txt line 2: a preset carries at most 3 tables"},
      {"= A | bass | d | t\nmod: env2pitch=1", "presets.txt line 2: bad mod 'env2pitch=1'"},
      {"= A | bass | d | t\nmod: env2>pitch=x", "presets.txt line 2: bad amount in 'env2>pitch=x'"},
      {"= A | bass | d | t\n\nenv1: x=3", "presets.txt line 3: env1: x=3: no parameter 'env1_x'"},
      {"= A | bass | d | t\nwarp: a=1", "presets.txt line 2: unknown section 'warp'"},
      {"= A | bass | d | t\nosc1: level", "presets.txt line 2: expected key=value, got 'level'"},
      {"= A | bass | d | t\nosc1: warp=spin",
       "presets.txt line 2: osc1: warp=spin: 'spin' is not a choice for osc1_warp. "
       "Use one of: off, sync, bend_plus, bend_minus, pwm, mirror, fm, ring, "
       "phase_dist, quantize"},
  };
  for (const Case& c : cases) {
    const auto r = presets::parse_src(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // One valid text for several rules: a blank tag is dropped, a section without settings still
  // switches its oscillator on, and B builds on A.
  const auto ok = presets::parse_src(
      "= A | bass | d | t, ,x | -40\nosc2:\nlfo1: steps=1,0,-1,0\n= B | lead | e | t\n@ A");
  ASSERT_TRUE(ok.ok()) << ok.error();
  const auto& a = ok.value()[0];
  EXPECT_EQ(a.tags, (std::vector<std::string>{"t", "x"}));
  EXPECT_EQ(a.params.at("level_db"), -36);  // clamped
  EXPECT_EQ(a.params.at("osc2_on"), 1);
  // The four listed values set the step count to 4 and the shape to 7. They are stored from
  // lfo1_s1 on, so the third value, -1, is in lfo1_s3.
  EXPECT_EQ(a.params.at("lfo1_steps"), 4);
  EXPECT_EQ(a.params.at("lfo1_shape"), 7);
  EXPECT_EQ(a.params.at("lfo1_s1"), 1);
  EXPECT_EQ(a.params.at("lfo1_s3"), -1);
  EXPECT_FALSE(ok.value()[1].params.contains("level_db"));  // never inherited
}

TEST(TidePresets, FindAndSearch) {
  for (auto q : {"sub sine", "SUB-SINE", "Sub Sine"})
    EXPECT_EQ(presets::find(q).value()->name, "Sub Sine") << q;
  // Part of a name is enough to match, at its start or its end, but several matches give an error
  // that lists them instead of a pick.
  EXPECT_EQ(presets::find("808").error(), "'808' matches several presets: 808 Long, 808 Punchy, Kick 808");
  EXPECT_EQ(presets::find("moog bass").value()->name, "Ladder Bass");
  EXPECT_EQ(presets::find(" Wurli ").value()->name, "Reed Piano");
  EXPECT_EQ(presets::find("xy").error(), "no preset named 'xy'. synth_presets lists them by category");
  EXPECT_EQ(presets::find("").error(), "no preset named ''. synth_presets lists them by category");
  const std::string dark = presets::find("dark bass").error();
  // Only the start of the message is fixed, so the suggestions may change with the preset list.
  EXPECT_EQ(dark.rfind("no preset named 'dark bass'. Closest: ", 0), 0u) << dark;
  // Search words are cut at any Unicode white space, a no-break space as much as a plain one.
  EXPECT_EQ(presets::find("dark\u00A0bass").error(),
            "no preset named 'dark\u00A0bass'" + dark.substr(dark.find(". Closest: ")));
  const std::vector<std::string> reese = {"reese"};
  const auto ranked = names_of(presets::search(reese));
  ASSERT_GE(ranked.size(), 3u);
  EXPECT_EQ(ranked[0], "Reese");  // names first, in list order
  EXPECT_EQ(ranked[1], "Reese Wide");
  // No search words means no filter: the whole list comes back.
  EXPECT_EQ(presets::search({}).size(), 332u);
}

// A preset that only differs from an earlier one in its level or its chaos speed sounds the same
// under another name.
TEST(TidePresets, EveryPresetHasASoundOfItsOwn) {
  // The key is the table names in order plus the remaining parameters; the value is the first
  // preset that had them.
  std::map<std::pair<std::vector<std::string>, std::vector<std::pair<std::string, double>>>, std::string>
      seen;
  for (const auto& p : presets::all()) {
    std::vector<std::pair<std::string, double>> sound;
    for (const auto& [name, value] : p.params)
      if (name != "level_db" && name != "chaos_rate") sound.emplace_back(name, value);
    // Sorting makes equal settings give equal keys whatever order the parameter map iterates in.
    std::sort(sound.begin(), sound.end());
    // On a duplicate, try_emplace keeps the old entry, so `at` names the earlier preset in the
    // failure message.
    const auto [at, fresh] = seen.try_emplace({p.tables, std::move(sound)}, p.name);
    EXPECT_TRUE(fresh) << p.name << " sounds the same as " << at->second;
  }
}

// Every factory preset, played as a three-note chord at a moderate velocity, makes sound that is
// finite and never above full scale.
TEST(TidePresets, EveryPresetIsAudibleFiniteAndInsideFullScale) {
  synth::Tide tide;
  // The block size must match the 512 frames passed to measure below.
  tide.prepare(48000, 512);
  for (const auto& p : presets::all()) {
    // A preset with baked tables plays them from the user slots, as loading it sets them.
    patch::State state;
    for (const auto& key : p.tables) state.user.push_back(presets::baked_table(key));
    const auto text = state.encode();
    // The view points into `text`, which therefore has to stay alive during this call.
    tide.set_state(text ? std::optional<std::string_view>(*text) : std::nullopt);
    tide.set_params(p.params);
    // The synthesizer is shared by all presets, so it is reset before each one is measured.
    tide.reset();
    // Audible: the loudest block (about 10 ms) of 0.5 s is above -40 dBFS RMS.
    const auto played = tide_test::measure(tide, tide_test::preset_chord(p), 48, 512);
    // Checked first because a NaN sample loses every comparison in std::max and so leaves both the
    // peak and the loudest block unchanged.
    ASSERT_TRUE(played.finite) << p.name;
    // -40 dB is a mean square of 0.0001, an RMS of 0.01; pure silence would read -300 dB.
    EXPECT_GT(played.loudest_db(), -40) << p.name;
    EXPECT_LE(played.peak, 1.0f) << p.name;
  }
}

}  // namespace
