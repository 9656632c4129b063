// The notes-check report and the no-audio decision of screenshot runs.
#include "app/demo/small_fixtures.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "app/demo/demo_commands.h"
#include "app/demo/voice.h"
#include "tests/app/demo/demo_test_env.h"

namespace fx = app::projects_fixture;

namespace {

// Adds nothing to the base; it gives these tests their own suite name, and each test gets a fresh
// engine and scratch folder.
class NotesCheck : public demo_test::DemoTest {};

// The report's three lines around two undos; the clip's tune state is read from the project
// (the tune edits themselves belong to the pitch editor, so the undo steps here are renames).
TEST_F(NotesCheck, PrintsTheTuneAfterEditsAndEachUndoThenRedoes) {
  auto track = app::demo::demo_track_add(*engine_, "audio", "Lead Vox", "#57b894", 0, 0);
  ASSERT_TRUE(track);
  const app::demo::Stem take = app::demo::render_vocal_take(app::demo::adlib_take());
  const app::demo::DemoContext ctx{dir_.path(), *engine_};
  auto clip = app::demo::demo_clip_import(ctx, *track, "Ad lib", take, 0, 4);
  ASSERT_TRUE(clip) << clip.error();
  // A clip without tune state reads as the text "null", and so does an unknown clip id further
  // down, so the result cannot tell the two apart.
  EXPECT_EQ(fx::clip_tune_value(*engine_, *clip), "null");
  {
    // The inner braces end the state handle's life before the engine is used again below.
    auto state = engine_->lock_state();
    auto where = state->project.find_clip(*clip);
    model::TuneState tune;
    tune.key = "A";
    tune.scale = "minor";
    state->project.tracks[where->first].clips[where->second].tune = tune;
  }
  const std::string tune = fx::clip_tune_value(*engine_, *clip);
  EXPECT_TRUE(tune.starts_with("{")) << tune;
  EXPECT_NE(tune.find("\"minor\""), std::string::npos) << tune;
  // The value has to stay on one line, since the report prints one line per step.
  EXPECT_EQ(tune.find('\n'), std::string::npos);
  EXPECT_EQ(fx::clip_tune_value(*engine_, "clip_none"), "null");

  // Both renames come after the tune is set, so undoing them leaves it alone and all three report
  // lines carry the same value.
  ASSERT_TRUE(engine_->command("clip_set", {{"clip", *clip}, {"name", "first edit"}}));
  ASSERT_TRUE(engine_->command("clip_set", {{"clip", *clip}, {"name", "second edit"}}));
  char* text = nullptr;
  std::size_t size = 0;
  // The stream's buffer and size are only dependable after a flush or close, so the text is copied
  // after fclose; the buffer is then the caller's to free.
  std::FILE* out = ::open_memstream(&text, &size);
  fx::notes_check(*engine_, *clip, out);
  std::fclose(out);
  const std::string report(text, size);
  std::free(text);
  const std::string t = fx::clip_tune_value(*engine_, *clip);
  EXPECT_EQ(report, "notes-check after edits: tune = " + t + "\nnotes-check after undo:  tune = " + t +
                        "\nnotes-check after 2nd undo: tune = " + t + "\n");
  // The two redos bring the edits back.
  EXPECT_EQ(engine_->project().tracks[0].clips[0].name, "second edit");
}

// The variable belongs to the whole process, so an inherited value is cleared before the cases
// that expect no override.
TEST(ShotNoAudio, TheOverrideOnlyInScreenshotRunsThatAskForIt) {
  ::unsetenv("TEMBRIX_SHOT_NO_AUDIO");
  // Counts bytes, so rewording the text means changing this number.
  EXPECT_EQ(std::strlen(fx::k_sample_audio_problem), 209u);
  const fx::RunFlags shot = fx::shot_no_audio_fixture(true, "no-audio-settings", false);
  EXPECT_TRUE(shot.screenshot && shot.audio_override && !shot.usage_allowed);
  EXPECT_EQ(shot.audio_problem, std::string(fx::k_sample_audio_problem));
  EXPECT_FALSE(fx::shot_no_audio_fixture(false, "no-audio-settings", true).audio_override);
  // The fixture name must match in full; a prefix such as "no-aud" does not count.
  EXPECT_FALSE(fx::shot_no_audio_fixture(true, "no-aud", false).audio_override);
  EXPECT_FALSE(fx::shot_no_audio_fixture(true, "home", false).audio_problem.has_value());
  EXPECT_TRUE(fx::shot_no_audio_fixture(false, "", true).usage_allowed);

  ::setenv("TEMBRIX_SHOT_NO_AUDIO", "", 1);
  // Being set is enough, even to an empty value, and no fixture name is needed.
  EXPECT_TRUE(fx::shot_no_audio_fixture(true, "", false).audio_override);
  EXPECT_FALSE(fx::shot_no_audio_fixture(false, "", false).audio_override);
  ::unsetenv("TEMBRIX_SHOT_NO_AUDIO");
}

}  // namespace
