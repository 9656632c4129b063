/*
 * Checks the renaming in both directions: current command names give their former ones, while
 * former sound ids and preset names give the current ones.
 */
#include "engine/dsp/videz/legacy.h"

#include <gtest/gtest.h>

namespace {

namespace l = dsp::videz::legacy;

TEST(VidezLegacy, FormerNamesMapToCurrentOnes) {
  EXPECT_EQ(l::former_command("videz_"), "derazir_");
  EXPECT_EQ(l::former_command("videz_patch"), "derazir_patch");
  EXPECT_FALSE(l::former_command("Videz_patch"));
  EXPECT_FALSE(l::former_command("videz"));
  const std::pair<std::string, std::string> ids[] = {
      {"inst:derazir", "inst:videz"},
      {"inst:derazirx", "inst:derazirx"},
      {"inst:videz", "inst:videz"},
      {"preset:derazir:clavinet bite", "preset:videz:Clav Bite"},
      {"preset:derazir:Acid Wire", "preset:videz:Acid Wire"},
      {"preset:videz:Hearth Organ", "preset:videz:Hearth Organ"},
      {"preset:videz:VIDEZ ORGAN", "preset:videz:Hearth Organ"},
  };
  for (const auto& [id, current] : ids) EXPECT_EQ(l::sound_id(id), current) << id;
  EXPECT_EQ(l::preset_name("  Videz Organ "), "Hearth Organ");
  // Outer spaces and case are forgiven, but inner spaces are not, so this name matches nothing and
  // returns unchanged.
  EXPECT_EQ(l::preset_name("Videz  Organ"), "Videz  Organ");
  dsp::ParamMap m{{"osc2_octave", 3}};
  l::upgrade_user_params(m);
  // Missing octaves are filled with 1 (16'), not the table's default of 2 (8'); one already
  // present stays.
  EXPECT_EQ(m, (dsp::ParamMap{{"osc1_octave", 1}, {"osc2_octave", 3}, {"osc3_octave", 1}}));
}

}  // namespace
