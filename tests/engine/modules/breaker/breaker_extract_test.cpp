/*
 * Drives the breaker_extract commands through the command harness, from a source file or audio
 * clip to a written kit loaded on a track. A call checks its arguments first, then starts a job
 * that reads the splitter model, and the finished kit is loaded by the waiting call or by a later
 * breaker_extract_status. Two environment variables choose the kits folder and the model, so the
 * tests share process-wide state with the engine. After each change of the model path,
 * content::extract::model::forget() must run before the next job. The cases cover loading, retry
 * after a failed load, background runs, cancelling and refused input.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/content/extract/job.h"
#include "engine/content/extract/model.h"
#include "engine/dsp/breaker/library/flac24.h"
#include "engine/media/decode.h"
#include "engine/modules/breaker/breaker_cmds.h"
#include "tests/engine/commands/harness.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A kits folder, the generated splitter models and a drum loop file, all in a scratch folder.
struct ExtractCommands : ::testing::Test {
  test_support::TempDir dir{"extract-cmds"};
  // Members are built before this body runs, so h already exists when the variables are set. The
  // kits folder and model path therefore have to be looked up when a command runs, not when the
  // harness is built.
  ExtractCommands() {
    EXPECT_TRUE(extract_test::write_models(dir / "models"));
    setenv("TEMBRIX_KITS_DIR", (dir / "kits").c_str(), 1);
    setenv("TEMBRIX_BREAKER_MODEL", (dir / "models/router.bin").c_str(), 1);
    content::extract::model::forget();
    const auto loop = extract_test::make_loop(4);
    EXPECT_TRUE(dsp::breaker::library::write_flac24((dir / "Funk Loop.flac").string(), loop.mix, 44100));
    // 88200 samples at 44100 Hz are exactly 2.0 s, just enough to pass the length check, so this
    // file reaches the search for hits.
    EXPECT_TRUE(dsp::breaker::library::write_flac24(
        (dir / "silence.flac").string(), std::vector<std::vector<float>>{std::vector<float>(88200, 0.0f)},
        44100));
    // 66150 samples at 44100 Hz are 1.5 s, which the length check refuses.
    EXPECT_TRUE(dsp::breaker::library::write_flac24(
        (dir / "short.flac").string(), std::vector<std::vector<float>>{std::vector<float>(66150, 0.1f)},
        44100));
  }
  // The variables belong to the whole process and would otherwise point later tests at a deleted
  // folder. h is destroyed after this body and before dir, as members go in reverse order of
  // declaration.
  ~ExtractCommands() override {
    unsetenv("TEMBRIX_KITS_DIR");
    unsetenv("TEMBRIX_BREAKER_MODEL");
    content::extract::model::forget();
  }
  cmdtest::Harness h{commands::breaker::command_list()};

  // Polls every 5 ms without a time limit, so call it only after a job was started. The status
  // call that first sees the job finished also tries to load the kit, so the returned answer can
  // already hold "loaded".
  json wait_for_end() {
    for (;;) {
      json st = h.ok("breaker_extract_status");
      if (st["job"]["finished"] == true) return st;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

TEST_F(ExtractCommands, MakesAKitFromAFileAndLoadsItOnANewTrack) {
  const json done = h.ok("breaker_extract", {{"file", (dir / "Funk Loop.flac").string()}, {"hits", "one"}});
  // What was made, what breaker_kit_load answered and how long it all took.
  std::vector<std::string> keys;
  // json keeps its object keys sorted, so the list compared below is in alphabetical order,
  // whatever order the command filled them in.
  for (const auto& [k, v] : done.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"kit", "loaded", "seconds"}));
  // With no name given, the kit is called after the file: "Funk Loop.flac" gives "Funk Loop Kit",
  // and the folder and id use the form funk-loop-kit.
  EXPECT_EQ(done["kit"]["kit"], "funk-loop-kit");
  EXPECT_EQ(done["kit"]["dir"], (dir / "kits/user/funk-loop-kit").string());
  EXPECT_EQ(done["loaded"]["track"], "Funk Loop Kit");
  EXPECT_EQ(done["loaded"]["kit"]["id"], "funk-loop-kit");
  EXPECT_TRUE(done["loaded"]["track_id"].is_string());
  EXPECT_GE(done["seconds"].get<double>(), 0.0);
  EXPECT_TRUE(fs::exists(dir / "kits/user/funk-loop-kit/kit.json"));
  const json described = h.ok("breaker_describe", {{"track", "Funk Loop Kit"}});
  EXPECT_EQ(described["pads"].size(), done["kit"]["pads"].size());
  // The status shows the same job and does not load the kit twice.
  const json again = h.ok("breaker_extract_status");
  EXPECT_EQ(again["model_installed"], true);
  EXPECT_EQ(again["job"]["name"], "Funk Loop Kit");
  EXPECT_EQ(again["job"]["source"], "Funk Loop");
  // Equality covers "seconds" too, so the status has to repeat the stored answer; a second load
  // would give another time and a second track.
  EXPECT_EQ(again["loaded"], done);
  EXPECT_EQ(h.ok("project_get")["tracks"].size(), 1u);
  EXPECT_EQ(h.ok("breaker_extract_cancel"), (json{{"cancelling", false}, {"note", "no kit is being made"}}));
}

TEST_F(ExtractCommands, AFailedLoadIsTriedAgainUntilItWorks) {
  // No track is called Beats yet, so the extraction succeeds and just the load step fails.
  const std::string refused =
      h.err("breaker_extract", {{"file", (dir / "Funk Loop.flac").string()}, {"track", "Beats"}});
  // The kit is made and written; the load failed as breaker_kit_load fails.
  const std::string kit = (dir / "kits/user/funk-loop-kit").string();
  EXPECT_TRUE(fs::exists(kit + "/kit.json"));
  // Loading the same kit directly must give the same text, which shows that the load error is
  // passed on unchanged.
  EXPECT_EQ(h.err("breaker_kit_load", {{"kit", kit}, {"track", "Beats"}}), refused);
  // Every status call tries again; once the track exists the kit lands on it.
  EXPECT_FALSE(h.ok("breaker_extract_status").contains("loaded"));
  h.ok("track_add", {{"kind", "instrument"}, {"name", "Beats"}});
  const json st = h.ok("breaker_extract_status");
  // The outer "loaded" is the whole answer of the extraction, and the inner one is what
  // breaker_kit_load returned.
  EXPECT_EQ(st["loaded"]["loaded"]["track"], "Beats");
  EXPECT_EQ(st["loaded"]["kit"]["kit"], "funk-loop-kit");
}

TEST_F(ExtractCommands, AJobStillRunningHasNoKitToLoad) {
  // A fresh Job has no outcome, and load_extracted answers with an error rather than waiting for
  // one. Once a failed outcome is set, its text becomes the answer.
  content::extract::Job job;
  EXPECT_EQ(commands::breaker::load_extracted(*h.engine, job).error(), "the kit is not made yet");
  job.set_outcome(util::fail("cancelled"));
  EXPECT_EQ(commands::breaker::load_extracted(*h.engine, job).error(), "cancelled");
}

TEST_F(ExtractCommands, ClipSourcesRunInTheBackground) {
  h.ok("track_add", {{"kind", "audio"}, {"name", "Drums"}});
  const std::string clip =
      h.ok("clip_import", {{"path", (dir / "Funk Loop.flac").string()}, {"track", "Drums"}})["id"];
  // The given name replaces the one taken from the source, so the kit ends up as clip-kit while
  // the job still names Funk Loop as its source.
  const json started =
      h.ok("breaker_extract", {{"clip", clip}, {"name", "Clip Kit"}, {"wait", false}, {"start", 0.0}});
  EXPECT_EQ(started["started"], true);
  EXPECT_EQ(started["note"], "breaker_extract_status shows progress and loads the kit when it is done");
  EXPECT_EQ(started["job"]["finished"], false);
  EXPECT_EQ(started["job"]["source"], "Funk Loop");
  const json st = wait_for_end();
  EXPECT_FALSE(st["job"].contains("error")) << st.dump();
  EXPECT_EQ(st["loaded"]["kit"]["kit"], "clip-kit");
}

TEST_F(ExtractCommands, CancelAnswersWithTheSource) {
  // Without waiting, the call returns once the job is started, which leaves something for the
  // cancel to reach.
  const json started =
      h.ok("breaker_extract", {{"file", (dir / "Funk Loop.flac").string()}, {"wait", false}});
  const json cancel = h.ok("breaker_extract_cancel");
  const json st = wait_for_end();
  // The job may have ended before the cancel reached it.
  if (cancel["cancelling"] != false) {
    EXPECT_EQ(cancel, (json{{"cancelling", "Funk Loop"}}));
    EXPECT_EQ(st["job"]["error"], "cancelled");
  }
  // Cancelled or not, the status must still describe the job started here.
  EXPECT_EQ(st["job"]["id"], started["job"]["id"]);
}

TEST_F(ExtractCommands, BadSourcesAndArguments) {
  // A refused call starts no job, so the splitter model is never read for it: a broken model
  // changes none of these answers.
  setenv("TEMBRIX_BREAKER_MODEL", (dir / "models/broken-data.bin").c_str(), 1);
  content::extract::model::forget();
  // The job of an earlier case may still be the last one; its "seconds" go on counting.
  const auto last_job = [this] {
    // Before any job has run, "job" is not an object, and an empty id stands for that.
    const json job = h.ok("breaker_extract_status")["job"];
    return job.is_object() ? job.value("id", std::string()) : std::string();
  };
  const std::string before = last_job();
  const std::string loop = (dir / "Funk Loop.flac").string();
  h.ok("track_add", {{"kind", "audio"}, {"name", "Drums"}});
  // Placed at 4.0 s, so that clip ranges, counted on the timeline, differ from positions in the
  // file.
  const json clip = h.ok("clip_import", {{"path", loop}, {"track", "Drums"}, {"start", 4.0}});
  const std::string clip_id = clip["id"];
  // A source whose bounds fall on halves of the second decimal: they round away from zero.
  const std::string halves = (dir / "halves.flac").string();
  EXPECT_TRUE(dsp::breaker::library::write_flac24(
      halves, std::vector<std::vector<float>>{std::vector<float>(102000, 0.1f)}, 48000));  // 2.125 s
  h.ok("track_add", {{"kind", "audio"}, {"name", "Halves"}});
  // The clip runs from 0.125 s to 0.125 + 2.125 = 2.25 s, so its start is shown as 0.13.
  const std::string halves_clip =
      h.ok("clip_import", {{"path", halves}, {"track", "Halves"}, {"start", 0.125}})["id"];
  const std::string clip_range = "that range is outside the clip (it runs 4.00-" +
                                 fmt::format("{:.2f}", 4.0 + clip["length"].get<double>()) +
                                 " s on the timeline)";
  struct Refused {
    json args;
    std::string error;
  };
  // File ranges count from the start of the file, clip ranges on the timeline. In the 9 s loop, a
  // start of 12.0 lies past the end, 3.0 to 3.0 is empty, and 7.5 leaves 1.5 s, which is too
  // short. For the clip, 10.0 to 5.0 is reversed and an end of 3.0 comes before its start at 4.0.
  const Refused refused[] = {
      {json::object(), "give the source: clip (an audio clip id) or file (a path)"},
      {{{"clip", "clip_nope"}}, "no clip 'clip_nope'"},
      {{{"clip", "clip_nope"}, {"file", loop}}, "no clip 'clip_nope'"},  // the clip wins
      {{{"file", (dir / "short.flac").string()}},
       "that is under 2 seconds; give a longer stretch with the drums playing"},
      {{{"file", loop}, {"start", 12.0}}, "that range is outside the file (it is 9.00 s long)"},
      {{{"file", loop}, {"start", 3.0}, {"end", 3.0}}, "that range is outside the file (it is 9.00 s long)"},
      {{{"file", loop}, {"start", 7.5}},
       "that is under 2 seconds; give a longer stretch with the drums playing"},
      {{{"clip", clip_id}, {"start", 10.0}, {"end", 5.0}}, clip_range},
      {{{"clip", clip_id}, {"end", 3.0}}, clip_range},
      {{{"file", halves}, {"start", 3.0}}, "that range is outside the file (it is 2.13 s long)"},
      {{{"clip", halves_clip}, {"start", 5.0}},
       "that range is outside the clip (it runs 0.13-2.25 s on the timeline)"},
      {{{"file", loop}, {"hits", "sometimes"}}, "hits is auto, one or cycle"},
      {{{"file", loop}, {"name", "?!"}}, "give the kit a name"},
  };
  for (const Refused& r : refused) EXPECT_EQ(h.err("breaker_extract", r.args), r.error) << r.args.dump();
  // A file that can't be decoded is refused with the decoder's own message.
  EXPECT_EQ(h.err("breaker_extract", {{"file", (dir / "none.wav").string()}}),
            media::decode((dir / "none.wav").string()).error());
  EXPECT_EQ(last_job(), before);
  // Only a started job reads the model, and its error is the job's.
  EXPECT_EQ(h.err("breaker_extract", {{"file", loop}}), "truncated model data");
  // The failed job must not leave a user kits folder behind.
  EXPECT_FALSE(fs::exists(dir / "kits/user"));
  // The working model has to be back here, or the silent file would fail with the model error
  // before its hits are looked at.
  setenv("TEMBRIX_BREAKER_MODEL", (dir / "models/router.bin").c_str(), 1);
  content::extract::model::forget();
  EXPECT_EQ(h.err("breaker_extract", {{"file", (dir / "silence.flac").string()}}),
            "no drum hits clean enough to sample were found");
  // A good model has just been in use, so this also checks that forget() makes the next job read
  // the path again.
  setenv("TEMBRIX_BREAKER_MODEL", (dir / "models/broken-data.bin").c_str(), 1);
  content::extract::model::forget();
  EXPECT_EQ(h.err("breaker_extract", {{"file", loop}}), "truncated model data");
  // The failed job stays visible with its error, and as it made no kit, the status has nothing to
  // load.
  const json st = h.ok("breaker_extract_status");
  EXPECT_EQ(st["job"]["error"], "truncated model data");
  EXPECT_FALSE(st.contains("loaded"));
}

}  // namespace
