/*
 * Checks how a saved device state is read, edited and written back, and how that state combines
 * with a kit's manifest. The first tests drive `State` alone: JSON text goes through `parse`,
 * overrides are set against a base value, and `encode` gives text again or nothing. The later ones
 * build small manifests in memory and resolve mixes, pad references and kit ids against them, so
 * no kit on disk is needed.
 */
#include "engine/dsp/breaker/state.h"

#include <gtest/gtest.h>

#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/breaker/params.h"

namespace {

namespace br = dsp::breaker;
using br::state::State;

TEST(BreakerState, ReadsAnythingAndWritesOnlyWhatMatters) {
  // Input that cannot be used yields the default state rather than an error. A repeated key or
  // trailing text discards everything, so no half-read state results.
  for (const char* text : {"", "null", R"({"pads": {"kick": {}}})", R"({"raw": null})",
                           R"({"kit": "a", "kit": "b"})", R"({"other": 1})", "{} x"})
    EXPECT_EQ(State::parse(text), State{}) << text;
  EXPECT_EQ(State::parse(std::nullopt), State{});
  // Unknown keys are skipped with whatever they hold; the assignments still refuse a repeat.
  EXPECT_EQ(State::parse(R"({"kit": "a", "layers": [{"x": 1, "x": 2}], "mixes": [{"x": 1, "x": 2}]})").kit,
            "a");
  // The repeated note costs the whole state, including the valid kit "a", not just that sample.
  EXPECT_EQ(State::parse(R"({"kit": "a", "samples": [{"note": 36, "note": 37, "file": "f"}]})"), State{});
  EXPECT_FALSE(State::parse(R"({"other": 1})").encode());
  State raw;
  raw.raw = true;
  // Once anything differs from the default, the first five keys are written even when null or
  // empty, while raw and mix appear only when set.
  EXPECT_EQ(*raw.encode(), R"({"kit":null,"kit_id":null,"pads":{},"mics":{},"samples":[],"raw":true})");
  State mix;
  mix.mix = "Punchy";
  EXPECT_EQ(*mix.encode(), R"({"kit":null,"kit_id":null,"pads":{},"mics":{},"samples":[],"mix":"Punchy"})");
  const std::string full =
      R"({"kit":"/k","kit_id":"boom","pads":{"36":{"level_db":-3.0}},"mics":{"room":{"mute":1.0}},)"
      R"("samples":[{"note":60,"file":"a.wav","mode":"replace","layer":null,"vel":[1,2],"mic":null,"name":"A"}]})";
  // The round trip is compared as text, so key order and number format (-3.0, not -3) must hold
  // too.
  EXPECT_EQ(*State::parse(full).encode(), full);
}

TEST(BreakerState, StoresOverridesRoundedAndDropsThoseAtTheBase) {
  const auto row = [](const char* name) { return *br::row_named(br::PAD_PARAMS, name); };
  const auto def = [&](const char* name) { return br::PAD_PARAMS[row(name)].default_value; };
  // Switch-like values round with halves going up: choke 2.5 becomes 3. Limits apply as well:
  // decay_ms 5 is raised to 10, and hit 8.7 ends at 8 although rounding alone would give 9.
  const std::tuple<const char*, double, std::optional<double>> cases[] = {{"gated", 0.5, 1.0},
                                                                          {"choke", 2.5, 3.0},
                                                                          {"choke", -0.6, std::nullopt},
                                                                          {"decay_ms", 5, 10.0},
                                                                          {"hit", 8.7, 8.0}};
  for (const auto& [name, value, want] : cases) {
    State s;
    s.set_pad_on(38, row(name), value, def(name));
    if (want)
      EXPECT_EQ(s.pads[38][name], *want) << name;
    else
      EXPECT_TRUE(s.pads.empty()) << name;
  }
  State s;
  s.set_pad_on(38, row("level_db"), -6, 0);
  // A value within a tiny tolerance of the base counts as equal, so this removes the -6 set
  // before, and the pad's entry goes once it holds nothing.
  s.set_pad_on(38, row("level_db"), 1e-10, 0);
  EXPECT_TRUE(s.pads.empty());
  // Index 2 is mute, and 0.4 rounds to 0. Against a base of 1 that zero is a real override and
  // must be stored; against a base of 0 it is redundant and goes.
  s.set_mic_on("room", 2, 0.4, 1);
  EXPECT_EQ(s.mics["room"]["mute"], 0.0);
  s.set_mic_on("room", 2, 0.4, 0);
  EXPECT_TRUE(s.mics.empty());
  // Aliases and misspelt keys stay in the state but change nothing.
  State alias = State::parse(R"({"pads": {"36": {"gain": -6, "level_db": -3}}})");
  EXPECT_EQ(alias.pad_over(36, br::pad_defaults())[row("level_db")], -3);
}

TEST(BreakerState, ControlNamesAndAliases) {
  // Names are trimmed and matched without regard to case before aliases are resolved.
  const std::pair<const char*, const char*> cases[] = {
      {"  Gain ", "level_db"},    {"low_cut", "highpass_hz"},   {"q", "resonance"},
      {"EQ_MID1_Q", "eq_mid1_q"}, {"punch", "trans_attack_db"}, {"rr", "hit"}};
  for (const auto& [name, want] : cases) {
    const auto row = br::state::field(name);
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(br::PAD_PARAMS[*row].name, want);
  }
  EXPECT_FALSE(br::state::field("volume_level"));
}

TEST(KitView, MixesLayerAllThenGroupThenPad) {
  br::kit::Manifest m;
  m.pads = {br::kit::PadDef{36, "Kick", "kick"}, br::kit::PadDef{41, "Low Tom", "tom"},
            br::kit::PadDef{45, "Mid Tom", "tom"}};
  // Targets match loosely in case and outer spaces. Unlike in a stored state, the alias "gain"
  // takes effect here.
  br::kit::MixDef a{
      "Punchy",
      "",
      {{"ALL ", {{"level_db", -6}}}, {"group:tom", {{"gain", -3}}}, {"low tom", {{"level_db", 0}}}},
      {},
      {{"level_db", -6}, {"glue", 0.5}}};
  br::kit::MixDef b{"Dry", "", {}, {}, {}};
  m.mixes = {a, b};
  br::state::State st;
  // With no mix chosen in the state, the manifest's first one applies.
  br::Base v = br::base(st, m);
  EXPECT_EQ(v.mix_name, "Punchy");
  // Row 0 is level_db. The most specific layer replaces the others instead of adding to them: Mid
  // Tom gets -3, not -9, and Low Tom's explicit 0 beats both.
  EXPECT_EQ(v.pad(36)[0], -6);
  EXPECT_EQ(v.pad(45)[0], -3);
  EXPECT_EQ(v.pad(41)[0], 0);
  // Kit-level values move relative to the mix.
  EXPECT_EQ(v.param({{"level_db", -3}}, 0), -6);
  // The user's distance from the default of -3 is added to the mix's value: -6 + (-1 + 3) = -4.
  // `user_for` inverts this, turning -4 back into -1.
  EXPECT_EQ(v.param({{"level_db", -1}}, 0), -4);
  EXPECT_EQ(v.user_for(0, -4), -1);
  st.mix = "DRY";
  EXPECT_EQ(br::base(st, m).mix_name, "Dry");
  // Raw wins over the mix still named in the state, so user values pass through unshifted.
  st.raw = true;
  v = br::base(st, m);
  EXPECT_FALSE(v.mix_name);
  EXPECT_EQ(v.param({{"level_db", -1}}, 0), -1);
}

TEST(KitView, PadReferences) {
  br::kit::Manifest m;
  m.pads = {br::kit::PadDef{35, "Deep Kick", "kick"}, br::kit::PadDef{38, "Snare", "snare"},
            br::kit::PadDef{42, "Closed Hat", "hat"}, br::kit::PadDef{46, "Open Hat", "hat"}};
  // A number needs a pad on that note, so "36" finds nothing here. "hat" matches a group of two
  // and gives the first, "deep" matches part of a name, and leading zeros do not make a number
  // octal.
  const std::pair<const char*, std::optional<uint8_t>> cases[] = {
      {"36", std::nullopt},  {"+38", 38},   {"open-hat", 46}, {"hat", 42},  {"deep", 35},
      {"300", std::nullopt}, {"snare", 38}, {"0038", 38},     {" 042 ", 42}};
  for (const auto& [text, want] : cases) EXPECT_EQ(br::pad_note(m, text), want) << text;
  m.pads[0].note = 36;
  // With the kick on 36, a request for 35 falls back to it; the cases above show that 36 does not
  // fall back to 35.
  EXPECT_EQ(br::pad_note(m, "35"), 36);
}

TEST(KitView, KitIdFromAPath) {
  // The id is the last real path component, after a trailing slash or dot is ignored. A path
  // ending in ".." gives no id rather than its parent's name.
  const std::pair<const char*, std::optional<std::string>> cases[] = {{"/kits/boom-room", "boom-room"},
                                                                      {"/kits/boom-room/", "boom-room"},
                                                                      {"/kits/boom-room/.", "boom-room"},
                                                                      {"boom-room", "boom-room"},
                                                                      {"/kits/boom-room/..", std::nullopt},
                                                                      {"..", std::nullopt},
                                                                      {"/", std::nullopt},
                                                                      {".", std::nullopt}};
  for (const auto& [path, want] : cases) {
    State s;
    s.kit = path;
    EXPECT_EQ(br::kit_id_of(s), want) << path;
  }
  State named;
  named.kit = "/kits/other";
  named.kit_id = "boom-room";
  // An explicit id takes precedence over the one the path would give.
  EXPECT_EQ(br::kit_id_of(named), "boom-room");
}

}  // namespace
