/*
 * Checks how saved plugin presets become browsable sound items, and the words and labels those
 * items carry. The listing tests fill a catalogue by hand with plugins, preset references and a
 * store of check results, index it, then compare the items built from it. Presets and check
 * results are joined through the plugin's uid and the preset's kind. The last two tests call the
 * word and label functions directly with tables of inputs.
 */
#include "engine/sounds/plugin_presets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/preset_cmds.h"
#include "engine/presets/descriptors.h"
#include "engine/presets/store.h"

namespace {

presets::PresetRef preset_ref(std::string id, std::string kind) {
  presets::PresetRef r;
  r.id = std::move(id);
  r.uid = "uid-a";
  r.plugin = "Warm Pad Synth";
  // Reads `r.id`, since the `id` parameter has already been moved from.
  r.name = "Preset " + r.id;
  // `source` has to be copied from `kind` before the next line moves it away.
  r.source = kind;
  r.kind = std::move(kind);
  r.instrument = true;
  return r;
}

// Records a verdict for one preset kind of the shared plugin. It is tied to version 2.0, which has
// to equal the version in the catalogue for the verdict to count.
void set_check(presets::store::Store& store, const std::string& kind, bool ok) {
  store.plugin_rec("uid-a", "Warm Pad Synth", "2.0", true).formats[kind] =
      presets::store::Check{ok, "checked"};
}

// A passed check lists the preset plainly, a failed one hides it (pp:2), and no check adds "(not
// checked yet)". A snapshot is listed without that note although it has no check.
TEST(PluginPresets, VerdictsDecideWhatIsListedAndHowItIsLabelled) {
  presets::cmds::Catalogue known;
  known.store = std::make_shared<presets::store::Store>();
  known.plugins.push_back({"uid-a", "Warm Pad Synth", "VST3", "2.0", true});
  set_check(*known.store, "vstpreset", true);
  set_check(*known.store, "fxp", false);
  known.own = {preset_ref("pp:1", "vstpreset"), preset_ref("pp:2", "fxp"), preset_ref("pp:3", "nksf"),
               preset_ref("pp:4", "snapshot")};
  known.own.push_back(preset_ref("pp:5", "program"));
  // No plugin or check has this uid; the preset is still listed, under the plugin name it carries
  // itself.
  known.own.back().uid = "uid-gone";
  known.index();

  const std::vector<sounds::Item> items = sounds::plugin_preset_items(known);
  struct Want {
    const char* id;
    const char* about;
  };
  const Want want[] = {
      {"pp:1", "Warm Pad Synth \u00b7 VST3 preset"},
      {"pp:3", "Warm Pad Synth \u00b7 NKS (not checked yet)"},
      {"pp:4", "Warm Pad Synth \u00b7 snapshot"},
      {"pp:5", "Warm Pad Synth \u00b7 program (not checked yet)"},
  };
  ASSERT_EQ(items.size(), std::size(want));
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    EXPECT_EQ(items[i].id, want[i].id);
    EXPECT_EQ(items[i].about, want[i].about);
    EXPECT_EQ(items[i].category, "Warm Pad Synth");
    EXPECT_EQ(items[i].kind, "plugin_preset");
    EXPECT_TRUE(items[i].previewable);
  }

  // A check recorded for another version of the plugin no longer counts.
  known.plugins[0].version = "2.1";
  const std::vector<sounds::Item> upgraded = sounds::plugin_preset_items(known);
  // The failed verdict was for 2.0, so under 2.1 the hidden fxp preset returns as unchecked,
  // making five. The catalogue is not indexed again, so versions are compared when the items are
  // built.
  ASSERT_EQ(upgraded.size(), 5U);
  EXPECT_EQ(upgraded[1].about, "Warm Pad Synth \u00b7 VST2 preset (not checked yet)");
}

TEST(PluginPresets, TagsJoinKindRoleFoldersWordsAndHeardWords) {
  presets::cmds::Catalogue known;
  known.store = std::make_shared<presets::store::Store>();
  presets::PresetRef r = preset_ref("pp:9", "snapshot");
  r.folder = {"My Snapshots"};
  r.tags = {"lush"};
  known.own.push_back(r);
  known.index();
  presets::descriptors::Desc heard;
  heard.brightness = 0.8F;
  heard.width = 0.3F;
  heard.attack_ms = 200.0F;
  heard.sustain = 0.9F;
  heard.pitched = 0.9F;
  // Heard descriptions are keyed by preset id, not by plugin.
  known.store->index.heard["pp:9"] = presets::store::Heard{heard, 0};

  const std::vector<sounds::Item> items = sounds::plugin_preset_items(known);
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0].tags, "snapshot instrument My Snapshots lush bright wide slow attack sustained");
  // "plugin" is not among the tags above, so matching has to look at more of the item than its
  // tags.
  EXPECT_TRUE(items[0].matches({"plugin", "preset", "lush"}));
}

TEST(PresetDescriptors, WordsFollowTheThresholdsInOrder) {
  using presets::descriptors::Desc;
  Desc quiet;  // the silent description: dark and mono, for an instrument punchy, plucky, percussive
  // Brightness, width, attack and sustain sit in the middle ranges that give no word. The tail of
  // 1 second is named only for non-instruments.
  Desc rich;
  rich.brightness = 0.5F;
  rich.width = 0.05F;
  rich.attack_ms = 50.0F;
  rich.sustain = 0.3F;
  rich.pitched = 0.8F;
  rich.low_end = 0.5F;
  rich.noisiness = 0.5F;
  rich.movement = 0.4F;
  rich.tail_s = 1.0F;
  struct Case {
    const Desc* desc;
    bool instrument;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {&quiet, true, {"dark", "mono", "punchy", "plucky", "percussive"}},
      {&quiet, false, {"dark", "mono"}},
      {&rich, true, {"deep", "gritty", "evolving"}},
      {&rich, false, {"long tail", "deep", "gritty", "evolving"}},
  };
  for (const Case& c : cases) EXPECT_EQ(presets::descriptors::words(*c.desc, c.instrument), c.want);
}

// Several kinds may share a label, and an unknown or empty kind falls back to "preset".
TEST(PresetSources, LabelsOfEveryKnownKindAndOfAnUnknownOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"fxp", "VST2 preset"},
      {"fxb", "VST2 preset"},
      {"vstpreset", "VST3 preset"},
      {"aupreset", "AU preset"},
      {"nksf", "NKS"},
      {"raw", "preset file"},
      {"program", "program"},
      {"browser", "plugin browser"},
      {"snapshot", "snapshot"},
      {"zip", "preset"},
      {"", "preset"},
  };
  for (const auto& [kind, label] : cases) EXPECT_EQ(presets::cmds::source_label(kind), label) << kind;
}

}  // namespace
