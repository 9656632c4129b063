/*
 * Checks the parameter table of the Tide synth and the functions that read and write a patch
 * against it. A patch is a sparse ParamMap from row name to number: merge clamps and rounds what
 * comes in and keeps just what differs from a row's default, and value fills in that default on
 * reading. row_of turns a name into the table index that the other functions take. Many expected
 * numbers are places in the table or in a list of choices, so inserting a row or a name shifts
 * them. The tests share no state and can run in any order.
 */
#include "engine/dsp/tide/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/dsp/registry.h"
#include "tests/engine/dsp/tide/rows.h"

namespace {

using namespace dsp::tide;

using tide_test::row_of;

TEST(TideParameters, TableLayoutAndVocabularies) {
  ASSERT_EQ(PARAMS.size(), kRows);
  // Numbered modules are blocks of equal length, found as base plus stride: the second oscillator
  // starts one stride in, and lfo4_s16 is row 24 of the fourth LFO block.
  EXPECT_EQ(row_of("osc2_on"), kOscBase + kOscStride);
  EXPECT_EQ(row_of("lfo4_s16"), kLfoBase + 3 * kLfoStride + 24);
  EXPECT_EQ(row_of("mod32_via"), 361u);
  for (std::size_t u = 0; u < kRackUnits; ++u) {
    EXPECT_EQ(PARAMS[RACK_BASE + RACK_OFFSETS[u]].name, "fx_" + std::string(RACK_UNITS[u]) + "_on");
    // The row right after a unit's switch defaults to the unit's index plus one, so positions
    // count from 1 and all differ: unit 0 gets 1 and unit 16 gets 17.
    EXPECT_EQ(PARAMS[RACK_BASE + RACK_OFFSETS[u] + 1].default_value, double(u + 1));
  }
  const auto dst = destinations();
  ASSERT_EQ(dst.size(), kDestinations);
  EXPECT_EQ(PARAMS[dst.front()].name, "osc1_pos");
  EXPECT_EQ(PARAMS[dst[70]].name, "lfo4_rate");
  EXPECT_EQ(PARAMS[dst[71]].name, "fx_dist_drive_db");
  EXPECT_EQ(PARAMS[dst[114]].name, "fx_reverb_mix");
  EXPECT_EQ(PARAMS[dst.back()].name, "fx_pump_mix");
  EXPECT_EQ(SOURCES[15], "macro1");
  // One name more than the 146 destinations, so a stored choice is not itself an index into
  // destinations(), and the highest valid choice is 146.
  EXPECT_EQ(enum_names(row_of("mod1_dst"))->size(), 147u);
  const auto tables = *enum_names(row_of("osc1_table"));
  ASSERT_EQ(tables.size(), 163u);
  EXPECT_EQ(tables[0], "Basic Shapes");
  EXPECT_EQ(tables[52], "Soft Saw Stack");
  EXPECT_EQ(tables[159], "Shift Register");
  EXPECT_EQ(tables[162], "User 3");
  EXPECT_EQ(value({}, row_of("osc2_warp_src")), 0);
  EXPECT_EQ(value({}, row_of("osc1_warp_src")), 1);
}

// The rack part of the destination list, row by row: a stored patch records a destination by
// its place in the list, so a row gained or lost here moves every later one.
TEST(TideParameters, DestinationRackRows) {
  static constexpr const char* k_rack[] = {"fx_dist_drive_db",     "fx_dist_tone_hz",
                                           "fx_dist_mix",          "fx_dist_pre_hz",
                                           "fx_dist_dynamics",     "fx_dist_low_hz",
                                           "fx_dist_high_hz",      "fx_dist_low_db",
                                           "fx_dist_high_db",      "fx_filter_cutoff",
                                           "fx_filter_res",        "fx_filter_mix",
                                           "fx_chorus_rate_hz",    "fx_chorus_depth_ms",
                                           "fx_chorus_delay_ms",   "fx_chorus_feedback",
                                           "fx_chorus_mix",        "fx_phaser_rate_hz",
                                           "fx_phaser_depth",      "fx_phaser_center_hz",
                                           "fx_phaser_feedback",   "fx_phaser_mix",
                                           "fx_flanger_rate_hz",   "fx_flanger_depth_ms",
                                           "fx_flanger_delay_ms",  "fx_flanger_feedback",
                                           "fx_flanger_mix",       "fx_eq_low_hz",
                                           "fx_eq_low_db",         "fx_eq_mid_hz",
                                           "fx_eq_mid_db",         "fx_eq_mid_q",
                                           "fx_eq_high_hz",        "fx_eq_high_db",
                                           "fx_comp_amount",       "fx_comp_mix",
                                           "fx_delay_time_ms",     "fx_delay_feedback",
                                           "fx_delay_low_cut",     "fx_delay_high_cut",
                                           "fx_delay_mix",         "fx_delay_diffusion",
                                           "fx_delay_duck",        "fx_reverb_mix",
                                           "fx_shimmer_decay_s",   "fx_shimmer_size",
                                           "fx_shimmer_damping",   "fx_shimmer_amount",
                                           "fx_shimmer_mod",       "fx_shimmer_predelay_ms",
                                           "fx_shimmer_mix",       "fx_dimension_amount",
                                           "fx_dimension_rate_hz", "fx_dimension_mix",
                                           "fx_shifter_hz",        "fx_shifter_feedback",
                                           "fx_shifter_spread",    "fx_shifter_mix",
                                           "fx_resonator_tune",    "fx_resonator_decay",
                                           "fx_resonator_damping", "fx_resonator_mix",
                                           "fx_gate_depth",        "fx_gate_smooth",
                                           "fx_gate_mix",          "fx_tape_stop",
                                           "fx_wah_low_hz",        "fx_wah_range",
                                           "fx_wah_sensitivity",   "fx_wah_res",
                                           "fx_wah_speed_ms",      "fx_wah_mix",
                                           "fx_pump_depth",        "fx_pump_smooth",
                                           "fx_pump_mix"};
  const auto dst = destinations();
  // 146 destinations less the 75 names above leave 71, so the rack part starts at index 71 and
  // entry 70 is the last one before it.
  constexpr std::size_t fixed = kDestinations - std::size(k_rack);
  ASSERT_EQ(dst.size(), kDestinations);
  EXPECT_EQ(PARAMS[dst[fixed - 1]].name, "lfo4_rate");
  for (std::size_t i = 0; i < std::size(k_rack); ++i) EXPECT_EQ(PARAMS[dst[fixed + i]].name, k_rack[i]) << i;
}

TEST(TideParameters, ControlKindsAndKnobCurves) {
  for (auto name : {"voices", "osc1_octave", "osc3_unison", "sub_octave", "lfo2_steps", "fx_gate_pos",
                    "fx_phaser_stages"})
    EXPECT_EQ(control_kind(row_of(name)), ControlKind::Stepped) << name;
  EXPECT_EQ(control_kind(row_of("soft_clip")), ControlKind::Toggle);
  EXPECT_EQ(control_kind(row_of("mod1_dst")), ControlKind::Choice);
  EXPECT_EQ(control_kind(row_of("pitch")), ControlKind::Continuous);
  EXPECT_EQ(control_kind(row_of("fx_resonator_tune")), ControlKind::Continuous);

  const std::size_t cutoff = row_of("filter1_cutoff");
  // A logarithmic knob from 20 to 20000 has its middle at the geometric mean, sqrt(20 * 20000) or
  // about 632.46, not at 10010. Below the range the position stops at 0 instead of going negative.
  EXPECT_FLOAT_EQ(pos_of_value(cutoff, 20), 0);
  EXPECT_FLOAT_EQ(pos_of_value(cutoff, 20000), 1);
  EXPECT_NEAR(pos_of_value(cutoff, 632.46f), 0.5f, 1e-5);
  EXPECT_FLOAT_EQ(pos_of_value(cutoff, 10), 0);
  const std::size_t attack = row_of("env1_attack_ms");
  // The two directions are checked at the same point, so a knob redrawn from its stored value
  // stays where it was put.
  EXPECT_NEAR(pos_of_value(attack, 1250), 0.5f, 1e-6);
  EXPECT_NEAR(value_of_pos(attack, 0.5f), 1250, 1e-3);
  EXPECT_FLOAT_EQ(pos_of_value(row_of("mono_below"), 250), 0.5f);
  EXPECT_EQ(curve_of(row_of("fx_shimmer_decay_s")), Curve::Log);
  EXPECT_EQ(curve_of(row_of("fx_eq_mid_q")), Curve::Linear);
  // The unit does not decide the curve: this row is in Hz like the filter cutoff, yet linear.
  EXPECT_EQ(curve_of(row_of("fx_shifter_hz")), Curve::Linear);
}

TEST(TideParameters, MergeClampsRoundsAndDropsDefaults) {
  struct Case {
    const char* name;
    double in;
    std::optional<double> stored;  // none: the row is left out (its default)
  };
  // Rows of whole numbers round, 7.5 to 8 and 1.5 to 2. Values past the range stop at its end:
  // mode has three choices, so 12 becomes 2, and mod1_dst 200 becomes 146. A value equal to the
  // default, 0.7 for osc1_level or 12 for voices, leaves no entry.
  const Case cases[] = {{"osc1_level", 0.7, std::nullopt},
                        {"osc1_level", 2, 1.0},
                        {"voices", 7.5, 8.0},
                        {"mode", 1.5, 2.0},
                        {"mode", 12, 2.0},
                        {"mod1_dst", 200, 146.0},
                        {"voices", 12, std::nullopt}};
  for (const Case& c : cases) {
    dsp::ParamMap map;
    ASSERT_TRUE(merge(map, {{c.name, c.in}}).ok()) << c.name;
    if (c.stored)
      EXPECT_EQ(map.at(c.name), *c.stored) << c.name << " " << c.in;
    else
      EXPECT_FALSE(map.contains(c.name)) << c.name << " " << c.in;
  }
  // Merging a default over a stored value has to erase the entry; just skipping it would leave the
  // old 0.3 in force.
  dsp::ParamMap map{{"osc1_level", 0.3}};
  ASSERT_TRUE(merge(map, {{"osc1_level", 0.7}}).ok());
  EXPECT_TRUE(map.empty());  // back at its default: removed

  // A failing merge does not roll back. Here a_bad stops it before osc1_level is reached, while zz
  // stops it after osc1_level has been written, so a caller that needs all or nothing has to merge
  // into a copy.
  dsp::ParamMap first;
  auto bad = merge(first, {{"a_bad", 1}, {"osc1_level", 0.5}});
  EXPECT_FALSE(bad.ok());
  EXPECT_TRUE(first.empty());
  auto late = merge(first, {{"osc1_level", 0.5}, {"zz", 1}});
  EXPECT_FALSE(late.ok());
  EXPECT_EQ(first.at("osc1_level"), 0.5);
  EXPECT_EQ(merge(first, {{"pitch", NAN}}).error(), "pitch must be a finite number");
}

TEST(TideParameters, UnknownNamesListCloseRows) {
  dsp::ParamMap map;
  EXPECT_EQ(merge(map, {{"cutof", 1}}).error(),
            "Tide has no parameter 'cutof'. Close: filter1_cutoff, filter2_cutoff, fx_filter_cutoff");
  const std::string osc = merge(map, {{"osc1_foo", 1}}).error();
  // rfind from position 0 can match at the front alone, so this tests how the message starts and
  // leaves the long list after it open.
  EXPECT_EQ(osc.rfind("Tide has no parameter 'osc1_foo'. Close: osc1_on, osc1_table, ", 0), 0u) << osc;
  EXPECT_NE(osc.find("osc1_route"), std::string::npos);
  // A first word of three bytes or more finds the rows of its family, the lfo1_s1… rows left out.
  EXPECT_EQ(
      merge(map, {{"lfo1_x", 1}}).error(),
      "Tide has no parameter 'lfo1_x'. Close: lfo1_shape, lfo1_rate, lfo1_sync, lfo1_retrig, lfo1_poly, "
      "lfo1_phase, lfo1_fade_ms, lfo1_smooth, lfo1_steps, lfo1_s2, lfo1_s3, lfo1_s4, lfo1_s5, lfo1_s6, "
      "lfo1_s7, lfo1_s8, lfo1_s9");
  // xyz is long enough but no row starts with it, and fx is a real family but has just two bytes,
  // so both end at the list of sections.
  for (const char* unknown : {"xyz_qq", "fx_q"})
    EXPECT_NE(merge(map, {{unknown, 1}}).error().find("'. Sections: "), std::string::npos) << unknown;
  EXPECT_EQ(
      merge(map, {{"xy_foo", 1}}).error(),
      "Tide has no parameter 'xy_foo'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, "
      "mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)");
  // The registry's generic merge of a Tide device is this merge.
  dsp::ParamMap reg;
  ASSERT_TRUE(dsp::merge_params("tide", reg, {{"mod1_dst", 200}, {"osc1_level", 0.7}}).ok());
  EXPECT_EQ(reg, (dsp::ParamMap{{"mod1_dst", 146}}));
}

TEST(TideParameters, TextValues) {
  // The result has two layers: an empty optional means that no row has this name, and an error
  // inside it means that the row exists but the text does not fit it.
  auto number = [](std::string_view name, std::string_view text) { return string_value(name, text); };
  EXPECT_EQ(number("osc2_on", "Yes")->value(), 1);
  EXPECT_EQ(number("osc2_on", "maybe")->error(), "osc2_on is on/off");
  EXPECT_EQ(number("pitch", " 7 ")->value(), 7);
  EXPECT_EQ(number("pitch", "seven")->error(), "pitch needs a number");
  EXPECT_TRUE(std::isinf(number("pitch", "-inf")->value()));
  EXPECT_FALSE(number("nothing", "1").has_value());

  struct Case {
    const char* row;
    const char* text;
    double want;
  };
  // Case is ignored, and aliases and shortened names are taken: ramp gives the same choice as Saw
  // Up, and mon is enough for mono. The wanted numbers are places in that row's own list.
  const Case ok[] = {{"lfo1_shape", "Saw Up", 2}, {"lfo1_shape", "ramp", 2},   {"lfo1_shape", "S&H", 5},
                     {"sub_shape", "ramp", 2},    {"filter1_type", "Moog", 7}, {"lfo1_sync", "1/4d", 6},
                     {"mod1_dst", "cutoff", 33},  {"mode", "mon", 1},          {"mod3_src", "wheel", 12},
                     {"osc1_warp", "PD", 8},      {"osc1_table", "vowels", 21}};
  for (const Case& c : ok) {
    const auto got = enum_value(row_of(c.row), c.text);
    ASSERT_TRUE(got.ok()) << c.row << " " << c.text << ": " << got.error();
    EXPECT_EQ(got.value(), c.want) << c.row << " " << c.text;
  }
  // Lowered as Unicode before the non-ASCII characters drop out: the Kelvin sign is a "k".
  EXPECT_EQ(match_key("\u212Aeytrack \u00e9"), "keytrack");
  EXPECT_FALSE(enum_value(row_of("lfo1_sync"), "1/4 dotted").ok());
  // The letter o occurs in all three names, and the text is refused rather than settled by the
  // first match.
  EXPECT_EQ(enum_value(row_of("mode"), "o").error(),
            "'o' is not a choice for mode. Use one of: poly, mono, legato");
  EXPECT_EQ(enum_value(row_of("osc1_level"), "x").error(), "'osc1_level' is a number, not a named choice");
  // The lists of 163 tables and 147 destinations are too long for a message, so it says where to
  // find them, whereas mode spells out its three choices.
  EXPECT_EQ(enum_value(row_of("osc1_table"), "zzzz").error(),
            "'zzzz' is not a choice for osc1_table. See synth_tables");
  EXPECT_EQ(enum_value(row_of("mod1_dst"), "zzzz").error(),
            "'zzzz' is not a choice for mod1_dst. See fx_params with all=true");
}

TEST(TideParameters, InUseRowsAndView) {
  const auto count = [](const InUse& u) { return std::count(u.begin(), u.end(), true); };
  EXPECT_EQ(count(in_use({})), 63);
  EXPECT_EQ(nlohmann::json::parse(params_view({}, false)).size(), 63u);
  EXPECT_EQ(nlohmann::json::parse(params_view({}, true)).size(), 501u);
  // Source 6 is lfo2 and destination choice 44 is pitch. This one routing raises the rows in use
  // from 63 to 74, among them settings of lfo2 and the next modulation slot, but not lfo2_steps.
  const dsp::ParamMap lfo{{"mod1_src", 6}, {"mod1_dst", 44}, {"mod1_amt", 0.1}};
  const InUse used = in_use(lfo);
  EXPECT_EQ(count(used), 74);
  EXPECT_TRUE(used[row_of("lfo2_fade_ms")]);
  EXPECT_FALSE(used[row_of("lfo2_steps")]);
  EXPECT_TRUE(used[row_of("mod2_src")]);
  const auto mods = collect_mods(lfo);
  ASSERT_EQ(mods.size(), 1u);
  EXPECT_EQ(mods[0].destination, row_of("pitch"));
  // Slots count from 0 here, so mod1 is slot 0. With no mod1_amt stored, the amount reads as its
  // default and the slot is not a routing.
  EXPECT_FALSE(read_slot({{"mod1_src", 6}, {"mod1_dst", 44}}, 0).has_value());  // amount 0

  const auto dst = nlohmann::json::parse(param_json(lfo, row_of("mod1_dst")));
  EXPECT_EQ(dst["max"], 146);
  EXPECT_EQ(dst["choice"], "pitch");
  EXPECT_EQ(dst.begin().key(), "choice");  // keys ascending
  // The choice of a value past the last name, or below the first, at the ends.
  const struct {
    double value;
    nlohmann::json choice;
  } choices[] = {{5, nullptr}, {INFINITY, nullptr}, {-INFINITY, "poly"}, {-3, "poly"}, {1.5, "legato"}};
  // The values go into the map directly, without merge, so param_json meets ones outside the
  // range. 1.5 rounds to 2, which is legato, just as merge rounds it.
  for (const auto& c : choices) {
    const auto mode = nlohmann::json::parse(param_json({{"mode", c.value}}, row_of("mode")));
    EXPECT_EQ(mode["choice"], c.choice) << c.value;
  }
  EXPECT_TRUE(automatable(row_of("filter1_on"), 11, 14, false, used));
  EXPECT_FALSE(automatable(row_of("osc1_table"), 11, 14, true, used));
  EXPECT_FALSE(automatable(row_of("macro1"), 11, 14, true, used));
}

TEST(TideParameters, RackOrder) {
  auto order = rack_order({});
  for (std::size_t u = 0; u < kRackUnits; ++u) EXPECT_EQ(order[u], u);
  // dist keeps its default position 1, so reverb now ties with it. A tie goes to the lower unit
  // index: reverb comes second, and units 1 to 7 move back by one.
  order = rack_order({{"fx_reverb_pos", 1}});
  const std::array<std::uint8_t, 17> want = {0, 8, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(order, want);
  // Positions are compared unrounded: 0.5 sorts before the 1 of dist, so filter comes first
  // without a tie.
  order = rack_order({{"fx_filter_pos", 0.5}});
  EXPECT_EQ(order[0], 1);
  EXPECT_TRUE(unit_on({{"fx_delay_on", 1}}, 7));
  EXPECT_FALSE(unit_on({}, 7));
}

}  // namespace
