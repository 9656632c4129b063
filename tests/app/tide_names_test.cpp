// The names the Tide panel gives parameters and modulation sources, against the engine's
// parameter table.
#include "app/inspector/panels/tide_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/dsp/tide/parameters.h"

namespace {

namespace tn = app::inspector::tide::names;

// A label normally drops the group prefix and the unit: "env1_attack_ms" reads as "Amp Env" and
// "Attack". The unit decides the word where two rows differ only by it, as in "fx_eq_low_hz" (Low
// freq) and "fx_eq_low_db" (Low gain). Names without a section of their own go under "Voice", and
// so does "filter_balance", despite its prefix.
TEST(TideNames, ParametersReadAsTheirGroupAndName) {
  const std::pair<const char*, std::pair<const char*, const char*>> cases[] = {
      {"osc1_pos", {"Osc 1", "Wavetable position"}},
      {"osc2_semi", {"Osc 2", "Semitones"}},
      {"osc3_warp_amt", {"Osc 3", "Warp amount"}},
      {"env1_attack_ms", {"Amp Env", "Attack"}},
      {"env3_release_curve", {"Env 3", "Release curve"}},
      {"lfo4_rate", {"LFO 4", "Rate"}},
      {"lfo1_s16", {"LFO 1", "S16"}},
      {"filter2_res", {"Filter 2", "Resonance"}},
      {"filter_balance", {"Voice", "Filter balance"}},
      {"sub_octave", {"Sub", "Octave"}},
      {"noise_color", {"Noise", "Color"}},
      {"level_db", {"Voice", "Level"}},
      {"glide_ms", {"Voice", "Glide"}},
      {"fine", {"Voice", "Fine tune"}},
      {"mono_below", {"Voice", "Mono below"}},
      {"fx_eq_low_hz", {"EQ", "Low freq"}},
      {"fx_eq_low_db", {"EQ", "Low gain"}},
      {"fx_eq_mid_q", {"EQ", "Mid q"}},
      {"fx_dist_drive_db", {"Distortion", "Drive"}},
      {"fx_dist_tone_hz", {"Distortion", "Tone"}},
      {"fx_reverb_predelay_ms", {"Reverb", "Pre-delay"}},
      {"fx_delay_low_cut", {"Delay", "Low cut"}},
      {"fx_shimmer_decay_s", {"Shimmer", "Decay"}},
      {"fx_tape_stop", {"Tape Stop", "Stop"}},
      {"fx_wah_res", {"Auto Wah", "Resonance"}},
      {"fx_shifter_hz", {"Shifter", "Hz"}},
  };
  for (const auto& [name, want] : cases) {
    const auto row = dsp::tide::index(name);
    // Stops at a name the engine's table lacks, before the lookup result is dereferenced below.
    ASSERT_TRUE(row) << name;
    EXPECT_EQ(tn::param_labels(*row), (std::pair<std::string, std::string>{want.first, want.second})) << name;
  }
  // The display name is both labels joined by a middle dot.
  EXPECT_EQ(tn::param_display_name(*dsp::tide::index("lfo2_rate")), "LFO 2 \u00b7 Rate");
}

TEST(TideNames, EveryRowHasAGroupAndAName) {
  for (std::size_t row = 0; row < dsp::tide::kRows; ++row) {
    const auto [group, name] = tn::param_labels(row);
    EXPECT_FALSE(group.empty()) << dsp::tide::params()[row].name;
    EXPECT_FALSE(name.empty()) << dsp::tide::params()[row].name;
    // "Effect" fails as a group, so a row of a new effect needs a specific one, such as "EQ" or
    // "Reverb".
    EXPECT_NE(group, "Effect") << dsp::tide::params()[row].name;
  }
  const auto dest = dsp::tide::destinations();
  // Adding or removing a destination means changing this count; the two checks after it also pin
  // the first and last entries of the list.
  ASSERT_EQ(dest.size(), 146u);
  EXPECT_EQ(dsp::tide::params()[dest.front()].name, "osc1_pos");
  EXPECT_EQ(dsp::tide::params()[dest.back()].name, "fx_pump_mix");
}

// Sources are given by their index in the engine's table, where 0 is "none". Source 40 is shown by
// its plain name, upper-cased on the tab, while 11 has a shorter tab text than its label.
TEST(TideNames, SourcesHaveLabelsTabsAndGroups) {
  EXPECT_EQ(tn::source_label(1), "Amp Env");
  EXPECT_EQ(tn::source_label(2), "Env 2");
  EXPECT_EQ(tn::source_label(11), "Aftertouch");
  EXPECT_EQ(tn::source_tab_label(11), "TOUCH");
  EXPECT_EQ(tn::source_tab_label(0), "NONE");
  EXPECT_EQ(tn::source_tab_label(40), "NOTE_SLIDE");
  EXPECT_EQ(tn::source_label(40), "note_slide");
  // A source added to the engine but to no group leaves this sum one short.
  std::size_t seen = 0;
  for (const auto& g : tn::source_groups()) seen += g.sources.size();
  EXPECT_EQ(seen, dsp::tide::kSources - 1);  // every source but "none", once
}

}  // namespace
