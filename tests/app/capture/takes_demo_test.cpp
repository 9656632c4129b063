// The takes demo over a real engine: the verse's clips between 7.95 s and 23.95 s make room,
// four sung passes become one take group named "Lead Vox verse", comped, take 2 rated 4; the
// pass files land in the folder given. Without a vocal track it fails plainly.
#include "program/capture/takes_demo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/platform/private_file.h"
#include "engine/setup/engine_setup.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TakesDemo, BuildsOneRatedCompedTakeGroupOnTheVocalTrack) {
  test_support::TempDir dir("tembrix-takes-demo");
  auto engine = setup::new_engine(48000);
  ASSERT_TRUE(engine->command("track_add", {{"kind", "audio"}, {"name", "Vox"}}));
  const std::vector<float> tone(4800, 0.1f);
  const std::span<const float> ch[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "a.wav", ch, 16, 48000));
  for (double start : {7.95, 23.95})
    ASSERT_TRUE(engine->command("clip_import",
                                {{"track", "Vox"}, {"path", (dir / "a.wav").string()}, {"start", start}}));

  EXPECT_EQ(app::takes_ui::run_takes_demo(*engine, std::nullopt, dir.path()).error(),
            "demo has no vocal track");
  const util::Status made = app::takes_ui::run_takes_demo(*engine, std::string("Vox"), dir.path());
  ASSERT_TRUE(made) << made.error();
  const model::Project p = engine->project();
  ASSERT_EQ(p.tracks.size(), 1u);
  const model::Clip* group = nullptr;
  bool kept = false;
  for (const model::Clip& c : p.tracks[0].clips) {
    if (c.takes) group = &c;
    if (std::abs(c.start - 23.95) < 1e-9) kept = true;
    EXPECT_NE(c.start, 7.95) << "the clip at 7.95 s made room";
  }
  EXPECT_TRUE(kept) << "a clip at 23.95 s stays";
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->name, "Lead Vox verse");
  ASSERT_EQ(group->takes->takes.size(), 4u);
  EXPECT_EQ(group->takes->takes[1].rating, 4);
  EXPECT_FALSE(group->takes->comp.empty());
  for (int n = 1; n <= 4; ++n)
    EXPECT_TRUE(std::filesystem::exists(dir / ("verse_pass_" + std::to_string(n) + ".wav")));
  EXPECT_EQ(app::takes_ui::command_error("take_set", "no take 9"), "take_set: no take 9");
}

// An unsaved demo's passes go to "tembrix-demo-takes" in this user's private temporary folder.
TEST(TakesDemo, UnsavedPassesGoToTheirOwnPrivateTemporaryFolder) {
  const auto own = platform::private_temp_dir();
  ASSERT_TRUE(own) << own.error();
  const auto folder = app::capture::takes_demo_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(*folder, *own / "tembrix-demo-takes");
  EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

}  // namespace
