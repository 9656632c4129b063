/*
 * Checks the factory preset list, the text parser behind it and the lookup by typed name, then
 * plays the whole list. One group of tests pins facts about the loaded list and the exact wording
 * of parse and lookup errors, so rewording a message means editing it here too. The last test
 * takes each preset's parameters through an audition phrase and the renderer, and judges only the
 * samples that come out.
 */
#include "engine/dsp/videz/presets.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/dsp/videz/edits.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "tests/engine/dsp/videz/player.h"

namespace {

namespace pr = dsp::videz::presets;

TEST(VidezPresets, TheTextHoldsAllPresetsInTheirCategories) {
  const auto& list = pr::all();
  ASSERT_EQ(list.size(), 138u);
  std::map<std::string, int> count;
  for (const pr::Preset& p : list) {
    ++count[p.category];
    // Inheriting or sparse presets must also carry the full set of 195 values, so the size is the
    // same for all of them.
    EXPECT_EQ(p.params.size(), 195u) << p.name;
    EXPECT_FALSE(p.about.empty()) << p.name;
    EXPECT_FALSE(p.tags.empty()) << p.name;
  }
  const std::map<std::string, int> expected = {{"bass", 31}, {"lead", 19},     {"brass", 10}, {"keys", 8},
                                               {"pad", 10},  {"sequence", 14}, {"arp", 10},   {"sync", 8},
                                               {"fx", 10},   {"perc", 8},      {"modern", 10}};
  // Comparing whole maps also catches a category that is not expected. The eleven counts add up to
  // the 138 asserted above, so a new preset changes two places.
  EXPECT_EQ(count, expected);
  EXPECT_EQ(list[0].name, "Rubber Funk");
  EXPECT_EQ(list[0].params.at("level_db"), -8.9);
  EXPECT_EQ(list[0].params.at("glide_mode"), 1);
  // An inheriting preset keeps what it copied and changes what it sets.
  const pr::Preset& thumb = *pr::find("Elastic Thumb").value();
  EXPECT_EQ(thumb.params.at("osc2_wave"), 3);
  EXPECT_EQ(thumb.params.at("fenv_decay_ms"), 120);
  EXPECT_EQ(dsp::videz::patch::pattern_text(pr::find("Berlin Night Train").value()->params),
            "0 12 7 0 15 12 7 3 0 12 7 0 15 12 10 7");
}

TEST(VidezPresets, ParseErrorsNameTheLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"a=1", "presets.txt line 1: settings before the first header"},
      {"= A | bass | x", "presets.txt line 1: header is = Name | category | about | tags | level"},
      {"= A | drums | x | t", "presets.txt line 1: unknown category 'drums'"},
      {"# c\n= A | bass | x | t\ncutof=3", "presets.txt line 3: no parameter 'cutof'"},
      {"= A | bass | x | t\nfenv=1,2,3", "presets.txt line 2: fenv=attack,decay,sustain,release"},
      {"= A | bass | x | t\nfenv=1,2,a,3", "presets.txt line 2: bad number in fenv=1,2,a,3"},
      {"= A | bass | x | t\nmod=lfo1cutoff:1", "presets.txt line 2: mod=source>destination:amount"},
      {"= A | bass | x | t\nmod=lfo1>cutoff:x", "presets.txt line 2: bad amount in mod=lfo1>cutoff:x"},
      {"= A | bass | x | t\n@ B", "presets.txt line 2: no earlier preset 'B'"},
      {"= A | bass | x | t\ncutoff", "presets.txt line 2: 'cutoff' is not name=value"},
      {"= A | bass | x | t\nseq: 1 x",
       "presets.txt line 2: 'x' is not a step: a semitone number (0, 12, -5) or r "
       "for a rest, with ! accent, / glide, ~ tie"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(pr::parse_text(text).error(), error) << text;
  // Four header fields keep an inherited level; a fifth wins over everything.
  const auto list =
      pr::parse_text("= A | bass | x | t | -3\nlevel_db=-20\n= B | bass | x | t\n@ A\n").value();
  // A's header gives -3 and wins although level_db=-20 comes after it. B has no fifth field, so it
  // takes the -3 through @ A.
  EXPECT_EQ(list[0].params.at("level_db"), -3);
  EXPECT_EQ(list[1].params.at("level_db"), -3);
}

TEST(VidezPresets, FindByTypedName) {
  const std::pair<std::string, std::string> found[] = {
      {"acid wire", "Acid Wire"},
      {"ACID WIRE ", "Acid Wire"},
      {"Videz Organ", "Hearth Organ"},
      {"CLAVINET bite", "Clav Bite"},
      {"hoover", "Hoover Rush"},
      // The Kelvin sign lowers to a plain k.
      {"ANALOG \u212AICK", "Analog Kick"},
  };
  for (const auto& [typed, name] : found) {
    auto got = pr::find(typed);
    // Stops the test on a failed lookup, because the next line takes the value.
    ASSERT_TRUE(got.ok()) << typed << ": " << got.error();
    EXPECT_EQ(got.value()->name, name);
  }
  // "hoover" above resolved to a single preset, but "wobble" fits three, so the lookup fails and
  // lists them instead of picking one.
  EXPECT_EQ(pr::find("wobble").error(),
            "no Videz preset 'wobble'. Close: Wobble Machine, Triplet Wobble, Wheel Wobble");
  EXPECT_EQ(pr::find("ACID-WIRE").error(), "no Videz preset 'ACID-WIRE' (videz_presets lists them)");
  EXPECT_EQ(pr::find("!!!").error(), "no Videz preset '!!!' (videz_presets lists them)");
  EXPECT_EQ(pr::category_about("pad"), "duo paraphonic pads and drones");
  // Unlike preset names, category names are matched with their case; an unknown one gives an empty
  // text.
  EXPECT_EQ(pr::category_about("PAD"), "");
}

// Every factory preset, played with its own audition phrase at moderate velocity.
TEST(VidezPresets, EveryPresetSoundsFiniteAndBelowFullScale) {
  for (const pr::Preset& p : pr::all()) {
    auto phrase = dsp::videz::patch::audition_phrase(p.params, p.category, std::nullopt);
    // One fixed velocity replaces whatever the phrase holds, so the limits below compare presets
    // under equal playing.
    for (auto& n : phrase) n.velocity = 90;
    const auto out = dsp::videz::patch::render(p.params, phrase, 48000, 120, 1.5);
    // Finiteness needs its own check: std::max can drop a NaN passed as its second argument.
    EXPECT_TRUE(videz_test::finite(out.left) && videz_test::finite(out.right)) << p.name;
    // The louder channel decides, so a preset may be quiet on one side. The floor of 0.02 is about
    // -34 dB, and staying below 1.0 here bounds both channels.
    const float loudest = std::max(videz_test::peak(out.left), videz_test::peak(out.right));
    EXPECT_GT(loudest, 0.02f) << p.name;
    EXPECT_LT(loudest, 1.0f) << p.name;
  }
}

}  // namespace
