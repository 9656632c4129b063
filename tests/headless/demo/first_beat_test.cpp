// Make a beat: the First beat project with its drum track, loop and save, the free names, the
// fallback to the built-in kit, the failures, and the choice of an installed kit.
#include "headless/demo/first_beat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/headless/demo/demo_test_env.h"

namespace fb = app::demo;
using nlohmann::json;

namespace {

int g_project_news = 0;
commands::CmdResult every_name_taken(engine::Engine& e, std::string_view name, const json& args) {
  if (name == "project_new") {
    ++g_project_news;
    return util::fail("/x/" + args.value("name", std::string()) + " already exists — pick another name");
  }
  return demo_test::real(e, name, args);
}
commands::CmdResult no_library(engine::Engine& e, std::string_view name, const json& args) {
  if (name == "project_new") {
    ++g_project_news;
    return util::fail("the library folder cannot be written");
  }
  return demo_test::real(e, name, args);
}

class FirstBeat : public demo_test::DemoTest {};

TEST_F(FirstBeat, MakesASavedLoopedBeatUnderAFreeName) {
  auto beat = fb::first_beat_project(*engine_, std::nullopt, "from the home");
  ASSERT_TRUE(beat) << beat.error();
  model::Project p = engine_->project();
  EXPECT_EQ(p.name, "First beat");
  EXPECT_DOUBLE_EQ(p.bpm, 90.0);
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].id, beat->track);
  EXPECT_EQ(p.tracks[0].name, "Drums");
  EXPECT_EQ(beat->kit, "synth");
  EXPECT_EQ(beat->note, "from the home");
  ASSERT_TRUE(beat->clip.has_value());
  ASSERT_EQ(p.tracks[0].clips.size(), 1u);
  const model::Clip& clip = p.tracks[0].clips[0];
  EXPECT_EQ(clip.id, *beat->clip);
  EXPECT_TRUE(p.loop_enabled);
  EXPECT_NEAR(p.loop_start, clip.start, 1e-9);
  EXPECT_NEAR(p.loop_end, clip.start + clip.length, 1e-9);
  ASSERT_TRUE(p.path.has_value());
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(*p.path) / "project.json"));

  ASSERT_TRUE(fb::first_beat_project(*engine_, std::nullopt, std::nullopt));
  EXPECT_EQ(engine_->project().name, "First beat 2");
  // A kit that does not load falls back to the built-in kit; the note is not passed back.
  auto third = fb::first_beat_project(*engine_, fb::KitChoice{"gone-kit", false}, "note");
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(engine_->project().name, "First beat 3");
  EXPECT_EQ(third->kit, "synth");
  EXPECT_FALSE(third->note.has_value());
}

TEST_F(FirstBeat, NameAndLibraryFailures) {
  use_front(&every_name_taken);
  g_project_news = 0;
  auto full = fb::first_beat_project(*engine_, std::nullopt, std::nullopt);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "Could not find a free name for the new project");
  EXPECT_EQ(g_project_news, 99);

  use_front(&no_library);
  g_project_news = 0;
  auto broken = fb::first_beat_project(*engine_, std::nullopt, std::nullopt);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "the library folder cannot be written");
  EXPECT_EQ(g_project_news, 1);
}

void write_kit(const std::filesystem::path& folder, const std::string& id) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "kit.json") << json{{"id", id}, {"name", id}}.dump();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(FirstBeat, TheNewestInstalledKitIsChosenUserKitsLast) {
  const auto kits = dir_ / "kits";
  set_env("TEMBRIX_KITS_DIR", kits.c_str());
  EXPECT_EQ(fb::fixture_kit_names(), std::nullopt);

  write_kit(kits / "user" / "my-kit", "my-kit");
  EXPECT_EQ(fb::fixture_kit_names(), (fb::KitChoice{"my-kit", true}));
  write_kit(kits / "older", "older-kit");
  write_kit(kits / "newer", "newer-kit");
  write_kit(kits / ".staging", "half-installed");
  write_kit(kits / "user" / "my-newest", "my-newest");
  // A folder whose kit.json the kit library cannot read is no kit, however new.
  std::filesystem::create_directories(kits / "broken");
  std::ofstream(kits / "broken" / "kit.json") << "{\"id\": ";
  EXPECT_EQ(fb::fixture_kit_names(), (fb::KitChoice{"newer-kit", false}));

  // A kit named by its id: a user kit stays one; an id the root shares is the root's kit.
  write_kit(kits / "shared", "my-kit");
  write_kit(kits / "user" / "only-mine", "only-mine");
  const std::vector<fb::InstalledKit> listed = fb::installed_kits();
  EXPECT_EQ(fb::kit_choice_of(listed, "only-mine"), (fb::KitChoice{"only-mine", true}));
  EXPECT_EQ(fb::kit_choice_of(listed, "my-kit"), (fb::KitChoice{"my-kit", false}));
  EXPECT_EQ(fb::kit_choice_of(listed, "newer-kit"), (fb::KitChoice{"newer-kit", false}));
  EXPECT_EQ(fb::kit_choice_of(listed, "basement-tape"), (fb::KitChoice{"basement-tape", false}));
}

}  // namespace
