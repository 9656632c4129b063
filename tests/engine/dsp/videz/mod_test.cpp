/*
 * Checks the parameter table and the ways into it: fixed row constants, lookup by name, reading
 * written values, and merging a patch into a map. Names resolve to row numbers, and a row's kind
 * decides how a value is treated: switches and choices become small whole numbers, stepped values
 * round, and continuous ones keep their fraction. Failures come back as message text, which the
 * tests compare word for word.
 */
#include "engine/dsp/videz/mod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

namespace v = dsp::videz;

TEST(VidezTable, RowConstantsNameTheTableRows) {
  ASSERT_EQ(v::specs().size(), 195u);
  ASSERT_EQ(std::size(v::SPECS), 195u);
  EXPECT_EQ(v::specs().data(), v::SPECS);
  // Rows of a group are reached by arithmetic, so the table's order is part of the contract. Six
  // mod rows of 4 fields end at mod + 23, and sixteen steps of 5 fields end at step + 79. A row
  // added or moved inside a group breaks these sums.
  const std::pair<std::size_t, std::string_view> rows[] = {
      {v::row::env_trigger, "env_trigger"},
      {v::row::osc + 2 * v::row::osc_stride + 4, "osc3_fine"},
      {v::row::noise_type, "noise_type"},
      {v::row::feedback, "feedback"},
      {v::row::filter_velocity, "filter_velocity"},
      {v::row::aenv + 5, "aenv_velocity"},
      {v::row::lfo + 7, "lfo2_retrig"},
      {v::row::mod + 23, "mod6_wheel"},
      {v::row::arp_latch, "arp_latch"},
      {v::row::seq_latch, "seq_latch"},
      {v::row::step + 79, "seq_s16_glide"},
      {v::row::spring_tone, "spring_tone"}};
  for (const auto& [r, name] : rows) EXPECT_EQ(v::specs()[r].name, name);
  EXPECT_EQ(v::index("cutoff"), 39u);
  EXPECT_FALSE(v::index("Cutoff"));
  // A key absent from the map reads as the row's default.
  EXPECT_EQ(v::value({}, 39), 1200);
  EXPECT_EQ(v::kind(*v::index("osc1_semi")), v::Kind::Stepped);
  EXPECT_EQ(v::kind(*v::index("delay_on")), v::Kind::Switch);
  EXPECT_EQ(v::kind(*v::index("slope")), v::Kind::Choice);
  EXPECT_EQ(v::kind(*v::index("cutoff")), v::Kind::Continuous);
}

TEST(VidezTable, WrittenValuesBecomeNumbers) {
  struct Case {
    std::string_view name, text;
    double value;  // NaN: an error
    std::string_view error;
  };
  // NaN can mark the error cases because no accepted text yields it: even "nan(1)" is refused.
  const double err = std::numeric_limits<double>::quiet_NaN();
  // A trailing unit is dropped, never used as a multiplier, so "2k" is 2. Choices match by label
  // before position: "8" for an octave means 8' and gives 2. For keytrack "1" means fully on and
  // gives 3, while "2/3" gives 2. The sub octave ignores its sign, so "2" and "-2" both give 1.
  const Case cases[] = {
      {"cutoff", " 800 Hz ", 800, ""},
      {"cutoff", "Hz", err, "cutoff needs a number"},
      {"level_db", "-6 dB", -6, ""},
      {"cutoff", "2k", 2, ""},
      {"delay_ms", "50%", err, "delay_ms needs a number"},
      {"delay_ms", "nan(1)", err, "delay_ms needs a number"},
      {"delay_ms", "0x20", err, "delay_ms needs a number"},
      {"delay_ms", "1e3 ms", 1000, ""},
      {"delay_ms", "+.5", 0.5, ""},
      {"delay_on", "Yes", 1, ""},
      {"delay_on", "enabled", err, "delay_on is on/off"},
      {"sub_octave", "2", 1, ""},
      {"sub_octave", "-2", 1, ""},
      {"sub_octave", "-2 oct", 1, ""},
      {"sub_octave", "-1", 0, ""},
      {"lfo1_shape", "S&H", 5, ""},
      {"lfo1_shape", "random", 5, ""},
      {"lfo1_shape", "Saw Up", 2, ""},
      {"lfo1_shape", "saw-up", 2, ""},
      {"arp_mode", "random", 4, ""},
      {"lfo2_sync", "none", 0, ""},
      {"mod3_src", "none", 0, ""},
      {"mod3_src", "mw", 9, ""},
      {"mod3_dst", "res", 4, ""},
      {"keytrack", "on", 3, ""},
      {"keytrack", "1", 3, ""},
      {"keytrack", "0", 0, ""},
      {"keytrack", "2/3", 2, ""},
      {"osc1_octave", "8", 2, ""},
      {"osc1_octave", "2", 4, ""},
      {"osc1_wave", "pwm", 6, ""},
      {"seq_rate", "1/8d", 1, ""},
      {"slope", "24dB", 3, ""},
      {"voicing", "paraphonic", 1, ""},
      {"osc3_wave", "variable", err,
       "'variable' is not a choice for osc3_wave. Use one of: triangle, sharktooth, saw, square, wide_pulse, "
       "narrow_pulse"},
  };
  for (const Case& c : cases) {
    const auto got = v::string_value(c.name, c.text);
    // Two layers: the outer value is empty when no parameter has this name, and the inner result
    // says whether the text could be read.
    ASSERT_TRUE(got) << c.name;
    if (std::isnan(c.value)) {
      ASSERT_FALSE(got->ok()) << c.name << " " << c.text;
      EXPECT_EQ(got->error(), c.error);
    } else {
      ASSERT_TRUE(got->ok()) << c.name << " " << c.text << ": " << got->error();
      EXPECT_EQ(got->value(), c.value) << c.name << " " << c.text;
    }
  }
  EXPECT_FALSE(v::string_value("Cutoff", "800"));
  EXPECT_EQ(v::enum_value(39, "x").error(), "'cutoff' is a number, not a named choice");
}

TEST(VidezTable, MergeClampsRoundsAndSuggests) {
  dsp::ParamMap m;
  // A stepped 3.5 rounds up to 4, 7 is clamped to resonance's top of 1, and the continuous cutoff
  // keeps its half.
  ASSERT_TRUE(v::merge(m, {{"osc1_semi", 3.5}, {"resonance", 7}, {"cutoff", 650.5}}).ok());
  EXPECT_EQ(m.at("osc1_semi"), 4);
  EXPECT_EQ(m.at("resonance"), 1);
  EXPECT_EQ(m.at("cutoff"), 650.5);
  // Suggestions come from a similar spelling or from the part before the underscore. "seq_x" lists
  // the general seq_ names but not step rows such as seq_s4_note, and the list for "_" stops at 16
  // names. When nothing is close, the sections are listed instead.
  const std::pair<std::string, std::string> errors[] = {
      {"cutof", "Videz has no parameter 'cutof'. Close: cutoff"},
      {"seq_x", "Videz has no parameter 'seq_x'. Close: seq_on, seq_rate, seq_length, seq_gate, seq_latch"},
      // A key that starts with "_" has an empty head, which begins every name.
      {"_",
       "Videz has no parameter '_'. Close: level_db, voicing, priority, glide_ms, glide_mode, glide_curve, "
       "bend_range, modwheel, age, transpose, tune, env_trigger, osc1_wave, osc1_shape, osc1_octave, "
       "osc1_semi"},
      {"zzz_q",
       "Videz has no parameter 'zzz_q'. Sections: osc1-3_*, osc2_sync, osc3_lfo, sub_*, noise_type, mix_*, "
       "feedback, cutoff, resonance, slope, drive, keytrack, env_amount, fenv_*, aenv_*, lfo1-2_*, mod1-6_*, "
       "glide_*, voicing, arp_*, seq_*, out_drive, delay_*, spring_*"},
  };
  for (const auto& [key, text] : errors) {
    dsp::ParamMap patch;
    patch.insert_or_assign(key, 1.0);
    EXPECT_EQ(v::merge(m, patch).error(), text);
  }
  // NaN has no place in a range to be clamped to, so it is refused by name.
  EXPECT_EQ(v::merge(m, {{"glide_ms", std::nan("")}}).error(), "glide_ms must be a finite number");
}

}  // namespace
