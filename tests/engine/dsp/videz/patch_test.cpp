/*
 * Checks the pieces that turn user input into Videz parameters: pattern text, single JSON values,
 * the saved state text and modulation routes. Patterns go from text to steps with parse_pattern,
 * into the map with set_pattern and back with pattern_text, which writes one standard spelling.
 * Modulation edits build on one another in a single map, so the order of the calls in that test
 * matters.
 */
#include "engine/dsp/videz/patch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dsp/videz/mod.h"

namespace {

namespace p = dsp::videz::patch;
using nlohmann::json;

TEST(VidezPattern, TextReadsIntoStepsAndBack) {
  // The second text is the standard form: marks come out in the order ! / ~, every spelling of a
  // rest becomes r, and notes are clamped to 24 semitones either way, so 99 reads back as 24.
  const std::pair<std::string, std::string> round_trips[] = {
      {"0! 12 0 12 0! 12 0 12 0! 12 0 12 0! 12 0 12", "0! 12 0 12 0! 12 0 12 0! 12 0 12 0! 12 0 12"},
      {" \t0\n  r!\r\n-2/ 7~ ", "0 r! -2/ 7~"},
      {"++5 +-5 99 -40", "5 -5 24 -24"},
      {"rest~ R _ - . -1", "r~ r r r r -1"},
      {"3~!/", "3!/~"},
  };
  for (const auto& [text, back] : round_trips) {
    auto steps = p::parse_pattern(text);
    ASSERT_TRUE(steps.ok()) << text << ": " << steps.error();
    dsp::ParamMap m;
    p::set_pattern(m, steps.value());
    EXPECT_EQ(p::pattern_text(m), back);
  }
  // Starts with the closing quote of the rejected word, so each case below adds only the opening
  // quote and the word.
  const std::string bad =
      "' is not a step: a semitone number (0, 12, -5) or r for a rest, with ! accent, / glide, ~ tie";
  const std::pair<std::string, std::string> errors[] = {
      {"", "the pattern is empty"},
      {" \u3000 ", "the pattern is empty"},
      {"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "a pattern has at most 16 steps"},
      {"0 !", "'!" + bad},
      {"0 ~/", "'~/" + bad},
      {"x", "'x" + bad},
      {"-+5", "'-+5" + bad},
      {"5.0", "'5.0" + bad},
      {"REST", "'REST" + bad},
  };
  for (const auto& [text, error] : errors) EXPECT_EQ(p::parse_pattern(text).error(), error) << text;
  EXPECT_TRUE(p::parse_pattern("0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0").ok());
}

TEST(VidezPattern, ShorterPatternsResetTheRestAndLengthsRound) {
  dsp::ParamMap m;
  p::set_pattern(m, p::parse_pattern("7! 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7").value());
  p::set_pattern(m, p::parse_pattern("1 2 3").value());
  EXPECT_EQ(m.at("seq_length"), 3);
  // Steps past the new length go back to their defaults, so lengthening the pattern later does not
  // bring the old 7s back.
  EXPECT_EQ(m.at("seq_s4_note"), 0);
  EXPECT_EQ(m.at("seq_s4_on"), 1);
  EXPECT_EQ(m.at("seq_s1_accent"), 0);
  // 0.4 rounds to 0 and is raised to 1; below, 16.6 rounds to 17 and is held at 16.
  EXPECT_EQ(p::steps_of({{"seq_length", 0.4}}).size(), 1u);
  EXPECT_EQ(p::steps_of({{"seq_length", 16.6}}).size(), 16u);
  EXPECT_EQ(p::pattern_text({{"seq_length", 1}, {"seq_s1_on", 0.5}}), "r");
}

TEST(VidezPatch, JsonValuesAndStateText) {
  EXPECT_EQ(p::json_value("osc1_octave", 8).value(), 2);
  EXPECT_EQ(p::json_value("osc1_octave", 7).error(), "osc1_octave is one of: 32, 16, 8, 4, 2");
  EXPECT_EQ(p::json_value("slope", 24).value(), 3);
  // The fraction is cut off, not rounded: 24.9 is taken as 24, the fourth slope, index 3. Numbers
  // far too large for an integer must get the ordinary error.
  EXPECT_EQ(p::json_value("slope", 24.9).value(), 3);
  EXPECT_EQ(p::json_value("slope", 1e300).error(), "slope is one of: 6, 12, 18, 24");
  EXPECT_EQ(p::json_value("osc2_octave", -1e300).error(), "osc2_octave is one of: 32, 16, 8, 4, 2");
  EXPECT_EQ(p::json_value("osc1_octave", "8").value(), 2);
  EXPECT_EQ(p::json_value("cutoff", 900).value(), 900);
  EXPECT_EQ(p::json_value("delay_on", true).value(), 1);
  EXPECT_EQ(p::json_value("nope", "x").error(), "Videz has no parameter 'nope'");
  EXPECT_EQ(p::json_value("cutoff", json()).error(), "'cutoff' needs a number or a name");

  // With no preset there is nothing to save, so encode returns no text rather than an empty
  // object.
  EXPECT_FALSE(p::State{}.encode());
  EXPECT_EQ(p::State{"Acid \"Wire\""}.encode(), R"({"preset":"Acid \"Wire\""})");
  EXPECT_EQ(p::State::parse(R"( {"preset":"Acid Wire","x":1} )")->preset, "Acid Wire");
  EXPECT_FALSE(p::State::parse("{}")->preset);
  // Only an object is a state: a list or a bare text names no preset.
  EXPECT_FALSE(p::State::parse(R"(["Acid Wire"])"));
  EXPECT_FALSE(p::State::parse(R"("Acid Wire")"));
  EXPECT_FALSE(p::State::parse(R"({"preset":"A"} word)"));
  EXPECT_FALSE(p::State::parse(std::nullopt));
  // "preset" named twice names none; keys the state does not know may repeat, at any depth.
  EXPECT_FALSE(p::State::parse(R"({"preset":"A","preset":"B"})"));
  EXPECT_EQ(p::State::parse(R"({"x":1,"preset":"A","x":{"k":1,"k":2}})")->preset, "A");
}

TEST(VidezPatch, ModulationRowsReuseTheirRouteOrTakeTheFirstFree) {
  dsp::ParamMap m = dsp::videz::defaults();
  // Slots count from 0 while parameter names count from 1, so slot 1 is mod2.
  EXPECT_EQ(p::free_mod_slot(m), 1u);  // row 1 holds the default vibrato
  ASSERT_TRUE(p::set_mod(m, {{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 0.12}}).ok());
  EXPECT_EQ(m.at("mod2_src"), 2);
  EXPECT_EQ(m.at("mod2_dst"), 3);
  // The same route finds its row again instead of taking a second one. The amount 3 is clamped to
  // 1, and the text "yes" does not switch the wheel on.
  ASSERT_TRUE(p::set_mod(m, {{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 3}, {"wheel", "yes"}}).ok());
  EXPECT_EQ(m.at("mod2_amount"), 1);
  EXPECT_EQ(m.at("mod2_wheel"), 0);
  // Amount 0 clears the source, which is what marks a row as free.
  ASSERT_TRUE(p::set_mod(m, {{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 0}}).ok());
  EXPECT_EQ(m.at("mod2_src"), 0);
  // Five new routes fill mod2 to mod6 beside the vibrato in mod1, so the next one has nowhere to
  // go.
  const char* sources[] = {"lfo2", "osc3", "noise", "velocity", "keytrack"};
  for (const char* s : sources)
    ASSERT_TRUE(p::set_mod(m, {{"from", s}, {"to", "drive"}, {"amount", 0.1}}).ok());
  EXPECT_EQ(p::set_mod(m, {{"from", "aftertouch"}, {"to", "amp"}, {"amount", 0.1}}).error(),
            "all six modulation rows are in use; set one's amount to 0 to free it");
  // A missing field is reported even though the rows are still full.
  EXPECT_EQ(p::set_mod(m, {{"to", "amp"}}).error(), "each mod needs 'from'");
  EXPECT_EQ(p::set_mod(m, {{"from", "lfo1"}}).error(), "each mod needs 'to'");
  EXPECT_EQ(p::set_mod(m, {{"from", "lfo1"}, {"to", "amp"}}).error(), "each mod needs 'amount' (-1 to 1)");
}

}  // namespace
