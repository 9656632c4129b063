// The notes-check report, the no-audio decision and the zoom of screenshot runs.
#include "program/capture/small_fixtures.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "app/kit/app/usage_state.h"
#include "headless/demo/demo_commands.h"
#include "headless/demo/voice.h"
#include "tests/app/headless_ui.h"
#include "tests/headless/demo/demo_test_env.h"

namespace fx = app::capture;

namespace {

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
  EXPECT_EQ(fx::clip_tune_value(*engine_, *clip), "null");
  {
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
  EXPECT_EQ(tune.find('\n'), std::string::npos);
  // A JSON value: members in byte order of their keys, whatever order the record declares.
  ASSERT_NE(tune.find("\"source_asset\""), std::string::npos) << tune;
  EXPECT_LT(tune.find("\"drift\""), tune.find("\"source_asset\"")) << tune;
  EXPECT_EQ(fx::clip_tune_value(*engine_, "clip_none"), "null");

  ASSERT_TRUE(engine_->command("clip_set", {{"clip", *clip}, {"name", "first edit"}}));
  ASSERT_TRUE(engine_->command("clip_set", {{"clip", *clip}, {"name", "second edit"}}));
  char* text = nullptr;
  std::size_t size = 0;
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

// The flags as the usage state holds them after the first frame of a run.
struct RunCase {
  bool screenshot;
  const char* select;
  const char* env;  // $TEMBRIX_SHOT_NO_AUDIO, null for unset
  bool override;
};

TEST(ShotNoAudio, TheOverrideOnlyInScreenshotRunsThatAskForIt) {
  // The sample problem speaks of this system's devices and settings.
  EXPECT_EQ(std::string(fx::k_sample_audio_problem).find("Windows"), std::string::npos);
  const RunCase cases[] = {
      {true, "no-audio-settings", nullptr, true},
      {false, "no-audio-settings", nullptr, false},
      {true, "no-aud", nullptr, false},
      {true, "home", nullptr, false},
      {true, "", "", true},
      {false, "", "1", false},
      {true, "no-audio", nullptr, true},
  };
  for (const RunCase& c : cases) {
    if (c.env != nullptr) {
      ::setenv("TEMBRIX_SHOT_NO_AUDIO", c.env, 1);
    } else {
      ::unsetenv("TEMBRIX_SHOT_NO_AUDIO");
    }
    fx::shot_no_audio_fixture(c.screenshot, c.select, !c.screenshot);
    EXPECT_EQ(app::app::audio_override_active(), c.override) << c.select;
    EXPECT_EQ(app::app::audio_problem_override(),
              c.override ? std::optional<std::string>(fx::k_sample_audio_problem) : std::nullopt)
        << c.select;
    EXPECT_TRUE(app::app::run_flags_set());
    EXPECT_EQ(app::app::is_screenshot_run(), c.screenshot);
    const auto held = app::app::lock_usage_state();
    EXPECT_EQ(app::app::usage_state(held).events_allowed, !c.screenshot);
  }
  ::unsetenv("TEMBRIX_SHOT_NO_AUDIO");
  // The flags are the process's: the cases after this one start as a run that has none yet,
  // not as a screenshot run with the sample problem.
  test_app::clear_run_flags();
}

// The whole text is read as a number; from 0.5 to 3 it is the zoom.
TEST(ShotZoom, ReadsTheWholeTextAsANumberFromHalfToThree) {
  const std::pair<const char*, std::optional<float>> cases[] = {
      {"1.5", 1.5f},          {"0.5", 0.5f},          {"3", 3.0f},
      {"0.49", std::nullopt}, {"3.01", std::nullopt}, {"", std::nullopt},
      {"2x", std::nullopt},   {" 2", std::nullopt},   {"nan", std::nullopt},
  };
  for (const auto& [text, zoom] : cases) EXPECT_EQ(fx::shot_zoom(text), zoom) << text;
}

}  // namespace
