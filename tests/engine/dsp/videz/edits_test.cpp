/*
 * Drives a Videz patch through its whole round trip: JSON edits into a parameter map, the map into
 * audition notes and rendered audio, and the map back into descriptive text. p::apply edits the
 * caller's map in place and returns either an error or a preset that may be empty. The describe
 * tests read maps that hold only a few keys, with the table's defaults standing in for the rest.
 * Most expectations compare whole strings, so changed wording fails here as surely as changed
 * values.
 */
#include "engine/dsp/videz/edits.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/dsp/videz/describe.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"

namespace {

namespace p = dsp::videz::patch;
using nlohmann::json;

// Folds the three outcomes into one string: an error with its prefix, the picked preset's name, or
// an empty string when the patch picks none. The map is new on each call, so no case depends on an
// earlier one.
std::string applied(const json& patch) {
  dsp::ParamMap m;
  auto r = p::apply(m, patch);
  if (!r) return "error: " + r.error();
  return r.value() ? r.value()->name : "";
}

TEST(VidezEdits, PatchesPickPresetsAndApplyParamsModsAndPatterns) {
  EXPECT_EQ(applied({{"category", "BASS"}}), "Rubber Funk");
  EXPECT_EQ(applied({{"category", "bass"}, {"preset", "acid"}}), "Acid Wire");
  EXPECT_EQ(applied({{"init", true}, {"preset", "Acid Wire"}}), "Acid Wire");
  EXPECT_EQ(
      applied({{"category", "drums"}}),
      "error: no category 'drums'. Categories: bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, "
      "modern");
  // The cut is in bytes: the u-umlaut takes two in UTF-8, so the text up to the full stop is 28
  // long, not 27.
  EXPECT_EQ(applied({{"category", "DR\u00dcMS"}}).substr(0, 28), "error: no category 'dr\u00fcms'.")
      << "the word is lower-cased in full, not only its ASCII letters";
  EXPECT_EQ(applied({{"category", "lead"}, {"preset", "xyz"}}), "error: no lead preset like 'xyz'");
  // 41 characters end just inside the word that opens the suggestions, which proves they are there
  // without fixing the list.
  EXPECT_EQ(applied({{"params", {{"cutof", 1}}}}).substr(0, 41), "error: Videz has no parameter 'cutof'. Cl");
  // A text value fails while its name is looked up, before the step that suggests close names, so
  // this message is shorter.
  EXPECT_EQ(applied({{"params", {{"cutof", "1"}}}}), "error: Videz has no parameter 'cutof'");

  dsp::ParamMap m{{"cutoff", 300}};
  ASSERT_TRUE(p::apply(m, {{"params", {{"resonance", 0.5}}}}).ok());
  EXPECT_EQ(m.size(), 195u);  // completed with defaults, earlier values kept
  EXPECT_EQ(m.at("cutoff"), 300);
  ASSERT_TRUE(p::apply(m, {{"init", 1}}).ok());
  EXPECT_EQ(m.at("cutoff"), 300);  // only the boolean true counts
  ASSERT_TRUE(p::apply(m, {{"init", true}}).ok());
  EXPECT_EQ(m.at("cutoff"), 1200);
  // One patch with every part shows the order: the preset is laid down first, and the params then
  // override it, so cutoff ends at 500.
  ASSERT_TRUE(p::apply(m, {{"preset", "Acid Wire"},
                           {"params", {{"cutoff", 500}, {"osc1_octave", 16}}},
                           {"mods", json::array({{{"from", "lfo2"}, {"to", "cutoff"}, {"amount", 0.2}}})},
                           {"pattern", "0 12 7 0"}})
                  .ok());
  EXPECT_EQ(m.at("cutoff"), 500);
  // 16 is read as a footage and stored as its place in 32, 16, 8, 4, 2, which is 1.
  EXPECT_EQ(m.at("osc1_octave"), 1);
  EXPECT_EQ(m.at("seq_length"), 4);
  EXPECT_EQ(p::pattern_text(m), "0 12 7 0");
}

TEST(VidezEdits, AuditionPhrasesSuitTheSound) {
  const auto bass = p::audition_phrase({}, "bass", std::nullopt);
  ASSERT_EQ(bass.size(), 6u);
  EXPECT_EQ(bass[0].pitch, 36);
  const auto seq = p::audition_phrase({{"seq_on", 1}}, "bass", std::nullopt);
  // With the sequencer on, one held note is enough, since the steps make the phrase; the pitch
  // still follows the category, 36 for bass and 48 for keys.
  ASSERT_EQ(seq.size(), 1u);
  EXPECT_EQ(seq[0].length, 2.8);
  EXPECT_EQ(seq[0].pitch, 36);
  EXPECT_EQ(p::audition_phrase({{"seq_on", 1}}, "keys", std::nullopt)[0].pitch, 48);
  EXPECT_EQ(p::audition_phrase({{"arp_on", 1}}, "keys", 50).size(), 3u);
  EXPECT_EQ(p::audition_phrase({{"voicing", 1}}, "pad", std::nullopt).size(), 2u);
}

TEST(VidezEdits, RenderDeliversNotesAtTheirFrames) {
  // A note from 0 to 0.5 s: the note-off at frame 24000 never comes in a 0.3 s render.
  const auto short_render = p::render({}, {{0, 0.5, 60, 100}}, 48000, 120, 0.3);
  EXPECT_EQ(short_render.left.size(), 14400u);
  // The note is still sounding at the last sample, so the end of the render does not release it.
  EXPECT_GT(std::abs(short_render.left.back()), 1e-3f);
  const auto full = p::render({}, {{0, 0.5, 60, 100}}, 48000, 120, 1.0);
  // The note-off is half a second back by now, well past the default release of 110 ms.
  EXPECT_LT(std::abs(full.left.back()), 1e-3f);
  EXPECT_EQ(p::render({}, {}, 48000, 120, 0.1).left.size(), 4800u);
}

TEST(VidezDescribe, TheInitPatchInWords) {
  const json d = p::describe(dsp::videz::defaults(), std::nullopt);
  EXPECT_EQ(d["instrument"], "Videz");
  // Without a preset the key stays, holding null; arp and seq below are left out altogether when
  // off.
  EXPECT_TRUE(d["preset"].is_null());
  EXPECT_EQ(d["oscillators"], json::array({"osc1 saw 8', level 0.80", "osc2 saw 8' +6 ct, level 0.80",
                                           "osc3 triangle 8' -5 ct, level 0.00"}));
  EXPECT_EQ(d["mixer"], json::array());
  EXPECT_EQ(d["filter"],
            "ladder 24 dB, cutoff 1.20 kHz, resonance 0.15, drive 0.15, keytrack third, envelope +0.40");
  EXPECT_EQ(d["filter_env"], "A 1 ms D 320 ms S 0.25 R 220 ms, velocity 0.30");
  EXPECT_EQ(d["amp_env"], "A 1 ms D 300 ms S 1.00 R 110 ms, velocity 0.30");
  EXPECT_EQ(d["mods"], json::array({"lfo1 -> pitch +0.48 st x mod wheel"}));
  EXPECT_EQ(d["lfos"], json::array({"lfo1 triangle 5.50 Hz"}));
  EXPECT_EQ(d["output"], json::array());
  EXPECT_EQ(d["glide"], "off");
  EXPECT_EQ(d["voicing"], "mono, last note priority, envelopes retrigger");
  EXPECT_FALSE(d.contains("arp"));
  EXPECT_FALSE(d.contains("seq"));
  EXPECT_EQ(d["changed"], json::object());
}

TEST(VidezDescribe, EdgesOfTheTexts) {
  const auto filter = [](dsp::ParamMap m) { return p::describe(m, "X")["filter"].get<std::string>(); };
  EXPECT_NE(filter({{"cutoff", 1000}}).find("cutoff 1.00 kHz"), std::string::npos);
  // The unit is chosen before rounding: 999.6 is below 1000, so it stays in Hz and then prints as
  // 1000. The decay times below behave alike with ms and s.
  EXPECT_NE(filter({{"cutoff", 999.6}}).find("cutoff 1000 Hz"), std::string::npos);
  EXPECT_EQ(filter({{"resonance", 0.889}}).find("self-oscillating"), std::string::npos);
  EXPECT_NE(filter({{"resonance", 0.89}}).find("(self-oscillating)"), std::string::npos);
  EXPECT_EQ(p::describe({{"aenv_decay_ms", 999.7}}, {})["amp_env"],
            "A 1 ms D 1000 ms S 1.00 R 110 ms, velocity 0.30");
  EXPECT_EQ(p::describe({{"aenv_decay_ms", 1000}}, {})["amp_env"],
            "A 1 ms D 1.00 s S 1.00 R 110 ms, velocity 0.30");
  const json mods =
      p::describe({{"mod1_amount", 0}, {"mod2_src", 3}, {"mod2_dst", 6}, {"mod2_amount", -0.5}}, {});
  EXPECT_EQ(mods["mods"], json::array({"osc3 -> pwm -0.50"}));
  // lfo1 leaves the list because its only row, mod1, has amount 0.
  EXPECT_EQ(mods["lfos"], json::array());
  EXPECT_FALSE(p::describe({{"arp_on", 0.5}}, {}).contains("arp"));
  dsp::ParamMap seq{{"seq_on", 1}, {"seq_gate", 0.45}};
  p::set_pattern(seq, p::parse_pattern("0 12 7 0").value());
  EXPECT_EQ(p::describe(seq, {})["seq"], "4 steps of 1/16, gate 0.45: 0 12 7 0");
  // A wave number beyond the choices prints as a question mark instead of failing.
  EXPECT_EQ(p::describe({{"osc1_wave", 9}}, {})["oscillators"][0], "osc1 ? 8' shape 0.50, level 0.80");
  // A difference of 1e-10 from the default 1200 does not count as a change, which leaves resonance
  // alone.
  EXPECT_EQ(p::changed_params({{"cutoff", 1200.0000000001}, {"resonance", 0.5}}).size(), 1u);
}

TEST(VidezDescribe, PresetListing) {
  const json all = p::presets_json(std::nullopt, std::nullopt).value();
  EXPECT_EQ(all["count"], 138);
  EXPECT_EQ(all["categories"].size(), 11u);
  const json pads = p::presets_json("PAD", std::nullopt).value();
  EXPECT_EQ(pads["count"], 10);
  EXPECT_EQ(pads["presets"].size(), 1u);
  // The category is lowered as Unicode: the Kelvin sign is a k.
  EXPECT_EQ(p::presets_json("\u212AEYS", std::nullopt).value()["count"], 8);
  const json acid = p::presets_json(std::nullopt, "acid bass").value();
  EXPECT_GE(acid["count"].get<int>(), 3);
  // A search that finds nothing succeeds with an empty object, whereas an unknown category is an
  // error.
  EXPECT_EQ(p::presets_json(std::nullopt, "zzzz").value()["presets"], json::object());
  EXPECT_EQ(
      p::presets_json("drums", std::nullopt).error(),
      "no category 'drums'. Categories: bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, modern");
}

}  // namespace
