// The assembled engine: the command modules it installs answer their commands, and their
// catalogue entries stand in their fixed slots, each module's list whole and in the slot order.

#include "engine/setup/engine_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/catalog/catalog.h"
#include "engine/catalog/library_specs.h"
#include "engine/dsp/breaker/library/packs.h"
#include "engine/engine/engine.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const commands::CmdSpec& spec : commands::specs()) out.push_back(spec.name);
  return out;
}

std::ptrdiff_t position(const std::vector<std::string>& list, std::string_view name) {
  const auto it = std::find(list.begin(), list.end(), name);
  return it == list.end() ? -1 : it - list.begin();
}

class EngineSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", root_.c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", root_.c_str(), 1);
  }
  test_support::TempDir tmp_{"tembrix-setup"};
  fs::path root_ = tmp_.path();
};

TEST_F(EngineSetup, ModuleEntriesStandInTheirSlots) {
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  const std::vector<std::string> list = names();
  // Slots before the sampled-instrument entries, then after them, in the catalogue's order.
  const std::ptrdiff_t clone = position(list, "track_duplicate");
  const std::ptrdiff_t export_ = position(list, "export_mix");
  const std::ptrdiff_t sampled = position(list, "sampled_import_sfz");
  const std::ptrdiff_t tone = position(list, "audio_test_tone");
  ASSERT_GE(clone, 0);
  ASSERT_GE(export_, 0);
  ASSERT_GE(tone, 0);
  EXPECT_LT(clone, export_);
  EXPECT_LT(export_, sampled);
  EXPECT_LT(sampled, tone);
  EXPECT_EQ(std::count(list.begin(), list.end(), "audio_test_tone"), 1);

  const auto specs = commands::specs();
  const commands::CmdSpec& entry = specs[static_cast<std::size_t>(tone)];
  EXPECT_TRUE(entry.read_only);
  EXPECT_EQ(entry.schema["properties"]["level_db"]["type"], "number");
  EXPECT_TRUE(entry.schema["required"].empty());

  // Its handler answers: without an open output it refuses with its own message.
  commands::CmdResult played = engine->command("audio_test_tone", nlohmann::json::object());
  ASSERT_FALSE(played.ok());
  EXPECT_TRUE(played.error().starts_with("no audio output is open")) << played.error();
}

// Every entry of the catalogue as the control port serves it, the modules' and the library's
// included, has the argument schema's four members; "required" is a list even when empty.
TEST_F(EngineSetup, EveryCatalogueSchemaHasItsRequiredList) {
  const auto engine = setup::new_engine(48000);
  for (const commands::CmdSpec& spec : library::with_specs(commands::specs())) {
    SCOPED_TRACE(spec.name);
    const nlohmann::json& schema = spec.schema;
    EXPECT_EQ(schema.value("type", ""), "object");
    EXPECT_EQ(schema.value("additionalProperties", true), false);
    const bool listed = schema.contains("properties") && schema["properties"].is_object() &&
                        schema.contains("required") && schema["required"].is_array();
    EXPECT_TRUE(listed) << "properties and a required list";
    if (!listed) continue;
    for (const nlohmann::json& name : schema["required"])
      EXPECT_TRUE(schema["properties"].contains(name)) << name;
  }
}

TEST_F(EngineSetup, AnInstalledKitRepublishesThePlan) {
  const auto engine = setup::new_engine(48000);
  const std::uint64_t before = engine->lock_state()->plans;
  dsp::breaker::library::notify_installed("boom-room");
  EXPECT_GT(engine->lock_state()->plans, before);
}

}  // namespace
