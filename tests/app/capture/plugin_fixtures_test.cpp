// The made-up plugins, presets and scan status of screenshot runs: the mode from the
// environment, the lists they replace, and the items' texts.
#include "program/capture/plugin_fixtures.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using app::sounds_ui::SoundEntry;

// The real plugin ("ext:") and real preset ("pp:") are interleaved with the instrument and the
// kit, so a filter has to drop entries that are not adjacent and still keep the other two in
// order.
std::vector<SoundEntry> listed_with_plugins() {
  SoundEntry inst{.id = "inst:tide", .name = "Tide"}, kit{.id = "kit:808", .name = "808"};
  SoundEntry plugin{.id = "ext:abc", .name = "Real Plugin"}, preset{.id = "pp:1234", .name = "Real Preset"};
  return {inst, plugin, kit, preset};
}

TEST(PluginFixtures, ModeComesFromTheEnvironmentOrTheTestRun) {
  struct Case {
    const char* value;  // nullptr: unset
    // Supplies only the fallback: a usable value wins whatever this flag says, as "empty" with
    // false shows.
    bool test_run;
    std::optional<std::string> mode;
  };
  // An empty value and bytes that are not valid UTF-8 count as unset. Any other text comes back as
  // written, so "Demo" keeps its capital and is not checked against the known modes here.
  const Case cases[] = {
      {nullptr, true, "demo"},   {nullptr, false, std::nullopt}, {"", true, "demo"},
      {"", false, std::nullopt}, {"\xff\xfe", true, "demo"},     {"\xff\xfe", false, std::nullopt},
      {"empty", false, "empty"}, {"scanning", true, "scanning"}, {"Demo", false, "Demo"},
  };
  for (const Case& c : cases) {
    // The environment belongs to the whole process, so each case sets or clears the variable;
    // otherwise a null case would read the value of the case before it.
    if (c.value != nullptr)
      ::setenv("TEMBRIX_PLUGIN_FIXTURE", c.value, 1);
    else
      ::unsetenv("TEMBRIX_PLUGIN_FIXTURE");
    EXPECT_EQ(app::capture::plugin_fixture_mode(c.test_run), c.mode)
        << (c.value ? c.value : "(unset)") << " " << c.test_run;
  }
  ::unsetenv("TEMBRIX_PLUGIN_FIXTURE");
}

TEST(PluginFixtures, ListsLoseRealPluginsAndGainTheMadeUpOnesAfterTheRest) {
  for (const char* mode : {"demo", "scanning"}) {
    std::vector<SoundEntry> items = listed_with_plugins();
    app::capture::fixture_plugins(items, mode);
    // Two kept entries, eight plugins and ten presets make 20, so the plugins take indices 2 to 9
    // and the presets 10 to 19. The assertion stops the test before a short list is indexed.
    ASSERT_EQ(items.size(), 2u + 8u + 10u) << mode;
    EXPECT_EQ(items[0].id, "inst:tide");
    EXPECT_EQ(items[1].id, "kit:808");
    EXPECT_EQ(items[2].id, "ext:fixture-1");
    EXPECT_EQ(items[2].name, "Plugin One");
    EXPECT_EQ(items[2].category, "Plugin Instruments");
    EXPECT_EQ(items[2].tags, "Vendor A VST3");
    EXPECT_EQ(items[6].category, "Plugin Effects");
    EXPECT_EQ(items[10].id, "pp:fixture1");
    EXPECT_EQ(items[10].tags, "nksf instrument pad dark wide evolving");
    EXPECT_EQ(items[10].about, "Plugin One \u00b7 NKS");
    EXPECT_TRUE(items[10].previewable);
    EXPECT_FALSE(items[2].previewable);
  }
  // Modes match by exact case, so "Demo" is an unknown mode. It acts like "empty": the real
  // entries still go and nothing is added, leaving two of four.
  for (const char* mode : {"empty", "Demo"}) {
    std::vector<SoundEntry> items = listed_with_plugins();
    app::capture::fixture_plugins(items, mode);
    ASSERT_EQ(items.size(), 2u) << mode;
    EXPECT_EQ(items[1].id, "kit:808");
  }
}

TEST(PluginFixtures, PresetAboutTextsNameTheirSource) {
  const std::vector<SoundEntry> presets = app::capture::fixture_presets();
  ASSERT_EQ(presets.size(), 10u);
  EXPECT_EQ(presets[4].about, "Plugin Two Keys \u00b7 program");
  EXPECT_EQ(presets[6].about, "Strings Three \u00b7 VST3 preset");
  EXPECT_EQ(presets[9].about, "Reverb Five \u00b7 snapshot");
  EXPECT_EQ(presets[9].tags, "snapshot effect wide");
  // A format without a wording of its own, here "fxp", falls back to "preset" after the plugin's
  // name.
  EXPECT_EQ(app::capture::fixture_preset_item(11, "X", "P", "fxp", false, "w").about, "P \u00b7 preset");
}

TEST(PluginFixtures, ScanStatusOfEachMode) {
  const auto empty = app::capture::fixture_scan_result("empty");
  EXPECT_EQ(empty["count"], 0);
  EXPECT_EQ(empty["scanned"], "never");
  // Absence is tested with contains() because operator[] on a const JSON object must not be given
  // a missing key.
  EXPECT_FALSE(empty.contains("vendors"));
  const auto scanning = app::capture::fixture_scan_result("scanning");
  EXPECT_EQ(scanning["scanning"], true);
  EXPECT_EQ(scanning["progress"]["file"], "Plugin Nine.vst3");
  EXPECT_TRUE(scanning["failed"].empty());
  // An unknown mode reports a finished scan just as "demo" does, unlike the lists, where an
  // unknown mode adds nothing.
  for (const char* mode : {"demo", "other"}) {
    const auto done = app::capture::fixture_scan_result(mode);
    EXPECT_EQ(done["vendors"], 3) << mode;
    ASSERT_EQ(done["failed"].size(), 2u) << mode;
    EXPECT_EQ(done["failed"][1]["status"], "crashed");
    EXPECT_FALSE(done.contains("progress"));
  }
}

}  // namespace
