// tonecast_capture, tonecast_status and tonecast_cancel through Engine::command: argument
// errors that leave the project alone, a capture from files landing once as one undo step,
// a capture that does not wait landing through status, and a failed capture.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/dsp/tonecast/rig.h"
#include "engine/graph/audio_source.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/tonecast_cmds.h"
#include "engine/tonecast/capture/bench.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/temp_dir.h"

namespace {

using cmdtest::json;

// Keys in `more` replace those in `base`. `base` is taken by value, so a request shared between
// cases is never altered by one of them.
json with(json base, const json& more) {
  base.update(more);
  return base;
}

// The cases check the commands' landing, undo steps and status, not how close a match comes:
// their rigs are fitted on the coarse grid.
class CaptureCommands : public ::testing::Test {
 protected:
  // The last argument of 1 makes setenv replace a value already in the environment, so settings
  // and library paths from the developer's shell do not reach the test.
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", settings_.path().c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", library_.path().c_str(), 1);
    setenv("TEMBRIX_TONECAST_COARSE_FIT", "1", 1);
    h_.add_tracks(2);
    // The DI and the amp recording come from one performance, the amp being that DI run through
    // the bench rig, so the two files belong together. Each is 3.00 s long, the length the range
    // errors quote.
    const std::vector<float> di = tonecast::bench::performance(1, 8, 48000, 3);
    const std::vector<float> amp = tonecast::bench::TrueRig::process_raw(1, di, 48000);
    write("take.wav", amp);
    write("di.wav", di);
    // Silence of the same length as the take: when a capture of it fails, the content is the cause
    // and not a shorter file.
    write("silence.wav", std::vector<float>(di.size(), 0.0f));
  }
  // Environment variables belong to the whole process, so a value left set would reach tests that
  // run later in the same binary.
  void TearDown() override {
    unsetenv("TEMBRIX_TONECAST_COARSE_FIT");
    unsetenv("TEMBRIX_LIBRARY_DIR");
    unsetenv("TEMBRIX_SETTINGS_DIR");
  }
  // Writes a mono 32-bit file at 48000 Hz. The function returns void because ASSERT_TRUE needs
  // that; a failed write leaves only this helper, and the caller carries on with the failure
  // recorded.
  void write(const std::string& name, const std::vector<float>& x) {
    const std::span<const float> ch[1] = {x};
    ASSERT_TRUE(media::write_wav(files_ / name, ch, 32, 48000).ok());
  }
  std::string file(const std::string& name) { return (files_ / name).string(); }
  json status() { return h_.ok("tonecast_status"); }
  // Polls for at least 60 s (4000 rounds of 15 ms) until the job leaves "running", so a failed job
  // ends the wait as well. Asking for the status also lands a finished capture, and only the reply
  // that lands it carries `result`. Callers must therefore check the returned json and not ask
  // again for it.
  json wait_finished() {
    for (int i = 0; i < 4000; ++i) {
      const json s = status();
      // The object test comes first because a const json that is not an object cannot be indexed
      // by key.
      if (s["job"].is_object() && s["job"]["state"] != "running") return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    // ADD_FAILURE records the failure without returning, which the fatal macros cannot do in a
    // function that returns a value.
    ADD_FAILURE() << "the capture never finished";
    return json();
  }
  // Index 1 is the track the commands call "T1", where the captures land. Index 0 holds the clips
  // that `place` adds. The result is a copy, so call this again after each command.
  std::vector<model::Plugin> chain() { return h_.engine->project().tracks[1].chain; }
  // An audio clip `id` named `name` on the first track, playing `x` from `start` seconds.
  void place(const std::string& id, const std::string& name, const std::vector<float>& x, double start) {
    // The samples, the asset and the clip are tied together by the one key `<id>_audio`. The
    // asset's path points to no real file, so the audio has to come from what is handed to the
    // engine here.
    auto audio = std::make_shared<graph::AudioSource>();
    audio->sample_rate = 48000;
    audio->channels = {x};
    h_.engine->put_audio(id + "_audio", audio);
    auto st = h_.engine->lock_state();
    // Length follows from the sample count: 102000 samples give 2.125 s. Asset and clip share it,
    // so the clip plays the whole asset.
    const double seconds = double(x.size()) / 48000;
    st->project.assets[id + "_audio"] =
        model::Asset{id + "_audio", id, "/nowhere/" + id + ".wav", 1, 48000, x.size(), seconds};
    model::Clip c = model::Clip::audio(name, id + "_audio", start, seconds);
    // The fixed id replaces the one the clip was built with, so that a command can name the clip
    // by it.
    c.id = id;
    st->project.tracks[0].clips.push_back(std::move(c));
  }

  // Members are destroyed in reverse order, so the harness and its engine go before the folders
  // they use. Keep the harness last.
  test_support::TempDir settings_{"tembrix-capture-settings"};
  test_support::TempDir library_{"tembrix-capture-library"};
  test_support::TempDir files_{"tembrix-capture-files"};
  cmdtest::Harness h_{commands::tonecast::command_list()};
};

// Each case breaks one thing in a request. The banjo case also lacks a source, so it shows that
// the instrument is checked before the source.
TEST_F(CaptureCommands, ArgumentErrorsLeaveTheProjectAlone) {
  const std::string before = h_.text();
  const json take = {{"track", "T1"}, {"instrument", "guitar"}, {"file", file("take.wav")}};
  // The ranges cover an empty one past the end (12 to 12), a reversed one inside the file (2 to
  // 1), and a start so large that 1e20 times 48000 does not fit a 64-bit sample index. "Auto" is
  // refused because `isolate` minds letter case, though `instrument` accepts "Guitar" in the next
  // test.
  const std::pair<json, std::string> cases[] = {
      {json{{"track", "T1"}, {"instrument", "banjo"}}, "instrument: guitar or bass"},
      {with(take, {{"isolate", "Auto"}}), "isolate: auto, model or none"},
      {json{{"track", "T1"}, {"instrument", "bass"}},
       "give the source: clip (an audio clip id) or file (a path), with start and end"},
      {with(take, {{"start", 12}, {"end", 12}}), "that range is outside the file (it is 3.00 s long)"},
      {with(take, {{"start", 2}, {"end", 1}}), "that range is outside the file (it is 3.00 s long)"},
      {with(take, {{"start", 1e20}}), "that range is outside the file (it is 3.00 s long)"},
      {with(take, {{"learn", "loud"}}), "learn: off, quick or refine"},
  };
  for (const auto& [args, want] : cases) EXPECT_EQ(h_.err("tonecast_capture", args), want) << args.dump();
  EXPECT_FALSE(h_.err("tonecast_capture", with(take, {{"track", "nowhere"}})).empty());
  EXPECT_EQ(h_.text(), before);
}

// Without a `wait` argument the command returns after the rig has landed, so the chain can be read
// at once.
TEST_F(CaptureCommands, CaptureFromFilesLandsOnceAsOneStep) {
  const std::size_t depth = h_.undo_depth();
  const json reply = h_.ok("tonecast_capture", {{"track", "T1"},
                                                {"instrument", "Guitar"},
                                                {"file", file("take.wav")},
                                                {"di_file", file("di.wav")},
                                                {"isolate", "off"},
                                                {"learn", "off"}});
  // With no `name` given, the rig is named after the file without its extension plus the
  // instrument in lower case: take.wav and "Guitar" give "take guitar".
  EXPECT_EQ(reply["rig"], "take guitar");
  EXPECT_FALSE(reply.contains("learning"));
  ASSERT_EQ(chain().size(), 1u);
  const auto rig = tonecast::Rig::parse(chain()[0].state);
  // Both the parsed rig and its report are optional, so the test must stop here before the lines
  // below dereference them.
  ASSERT_TRUE(rig && rig->report);
  EXPECT_EQ(rig->report->fitted_with, "di");
  EXPECT_EQ(rig->report->learn, "off");
  EXPECT_TRUE(rig->target.has_value());
  EXPECT_EQ(h_.undo_depth(), depth + 1);
  // Already landed by the capture: status shows it without landing again.
  const json s = status();
  EXPECT_EQ(s["mode"]["state"], "unavailable");
  EXPECT_EQ(s["job"]["state"], "finished");
  // The capture's own reply already gave the result, so the job is marked landed and `result` is
  // left out.
  EXPECT_EQ(s["job"]["landed"], true);
  EXPECT_FALSE(s["job"].contains("result"));
  EXPECT_EQ(s["job"]["progress"], 1.0);
  // Cancelling with nothing running is a normal reply and not an error, and it adds no undo step.
  EXPECT_EQ(h_.ok("tonecast_cancel"), (json{{"cancelled", false}, {"note", "no capture is running"}}));
  EXPECT_EQ(h_.undo_depth(), depth + 1);
}

TEST_F(CaptureCommands, WithoutWaitingStatusLandsTheResult) {
  // The range from -3 to 99 reaches past the 3.00 s file at both ends and is still accepted,
  // unlike the empty and reversed ranges above.
  const json reply = h_.ok("tonecast_capture", {{"track", "T1"},
                                                {"instrument", "guitar"},
                                                {"file", file("take.wav")},
                                                {"start", -3},
                                                {"end", 99},
                                                {"isolate", "none"},
                                                {"learn", "off"},
                                                {"name", "Mine"},
                                                {"wait", false}});
  EXPECT_EQ(reply["started"], true);
  EXPECT_EQ(reply["job"]["rig"], "Mine");
  EXPECT_EQ(reply["job"]["learn"], "off");
  EXPECT_EQ(reply["note"],
            "tonecast_status shows progress, lands the quick match, then the learned amp when it is done");
  // A second capture while this one runs is refused.
  EXPECT_EQ(
      h_.err("tonecast_capture", {{"track", "T1"}, {"instrument", "guitar"}, {"file", file("take.wav")}}),
      "a capture is already running (tonecast_status shows it; tonecast_cancel stops it)");
  // Nothing has landed until a status call sees the finished job, so this wait is also what puts
  // the rig on the track.
  const json s = wait_finished();
  EXPECT_EQ(s["job"]["state"], "finished");
  ASSERT_TRUE(s["job"].contains("result")) << s.dump();
  EXPECT_EQ(s["job"]["result"]["rig"], "Mine");
  EXPECT_EQ(status()["job"]["landed"], true);
  EXPECT_FALSE(status()["job"].contains("result"));
  // Several status calls have followed the landing, and there is still one device: asking again
  // does not land again.
  EXPECT_EQ(chain().size(), 1u);
}

// With learning the quick match lands first; the learned rig follows into the same undo step.
TEST_F(CaptureCommands, QuickMatchThenLearnedRigAsOneStep) {
  const std::string before = h_.text();
  const std::size_t depth = h_.undo_depth();
  // `learn` is left at its default, and three steps keep the learning short.
  const json quick = h_.ok("tonecast_capture", {{"track", "T1"},
                                                {"instrument", "guitar"},
                                                {"file", file("take.wav")},
                                                {"di_file", file("di.wav")},
                                                {"isolate", "none"},
                                                {"learn_steps", 3},
                                                {"name", "Pair"}});
  // The reply has `learning` only while the learned rig is still to come. The checks after this
  // block hold in either case.
  if (quick.contains("learning")) {
    EXPECT_EQ(quick["learning"], true);
    EXPECT_TRUE(quick["note_learning"].get<std::string>().starts_with("This is the quick match."));
    const json s = wait_finished();
    EXPECT_EQ(s["job"]["state"], "finished");
    EXPECT_EQ(s["job"]["landed"], true);
    EXPECT_EQ(s["job"]["quick_match_landed"], true);
  }
  ASSERT_EQ(chain().size(), 1u);
  const auto rig = tonecast::Rig::parse(chain()[0].state);
  ASSERT_TRUE(rig && rig->report);
  EXPECT_EQ(rig->report->learn_steps, 3u);
  // Both landings share one target asset.
  EXPECT_EQ(h_.engine->project().assets.size(), 1u);
  EXPECT_EQ(h_.undo_depth(), depth + 1);
  h_.ok("undo");
  EXPECT_EQ(h_.text(), before);
}

// A section of a clip in timeline seconds, with a DI clip of the same take; a range outside
// the clip names where the clip runs.
TEST_F(CaptureCommands, CaptureFromAClip) {
  // The same arguments as in SetUp, so the clips hold the audio of take.wav and di.wav. Both start
  // at 10 s and so stay aligned, ending at 13.00 s.
  const std::vector<float> di = tonecast::bench::performance(1, 8, 48000, 3);
  place("clip_song", "Intro", tonecast::bench::TrueRig::process_raw(1, di, 48000), 10);
  place("clip_di", "DI", di, 10);
  EXPECT_EQ(h_.err("tonecast_capture",
                   {{"track", "T1"}, {"instrument", "guitar"}, {"clip", "clip_song"}, {"start", 25}}),
            "that range is outside the clip (it runs 10.00-13.00 s on the timeline)");
  EXPECT_EQ(h_.err("tonecast_capture",
                   {{"track", "T1"}, {"instrument", "guitar"}, {"clip", "clip_song"}, {"start", 1e20}}),
            "that range is outside the clip (it runs 10.00-13.00 s on the timeline)");
  // The bounds are rounded halves away from zero: a clip from 0.125 s to 2.25 s.
  place("clip_tie", "Tie", std::vector<float>(102000, 0.0f), 0.125);
  // 0.125 is exact in binary and so a true tie: rounding halves to even would print 0.12. The end
  // is 0.125 + 102000 / 48000 = 2.25.
  EXPECT_EQ(h_.err("tonecast_capture",
                   {{"track", "T1"}, {"instrument", "guitar"}, {"clip", "clip_tie"}, {"start", 5}}),
            "that range is outside the clip (it runs 0.13-2.25 s on the timeline)");
  // Clip and file are both given, and the file is silent, so success shows that the clip is the
  // one used. Start 5 lies before the clip, which leaves 10 to 12.5 s, its first 2.5 s.
  const json reply = h_.ok("tonecast_capture", {{"track", "T1"},
                                                {"instrument", "guitar"},
                                                {"clip", "clip_song"},
                                                {"file", file("silence.wav")},
                                                {"di", "clip_di"},
                                                {"start", 5},
                                                {"end", 12.5},
                                                {"isolate", "none"},
                                                {"learn", "off"}});
  // The name comes from the clip's name, not from its id.
  EXPECT_EQ(reply["rig"], "Intro guitar");
  const auto rig = tonecast::Rig::parse(chain()[0].state);
  ASSERT_TRUE(rig && rig->report);
  EXPECT_EQ(rig->report->fitted_with, "di");
  EXPECT_EQ(rig->report->source, "Intro");
}

TEST_F(CaptureCommands, AFailedCaptureAddsNoRig) {
  const std::string before = h_.text();
  EXPECT_EQ(
      h_.err("tonecast_capture",
             {{"track", "T1"}, {"instrument", "guitar"}, {"file", file("silence.wav")}, {"learn", "off"}}),
      "no guitar to capture in that section (it is silent or too short once the other parts are taken out)");
  // The failed job stays readable afterwards, with the same message the command returned.
  const json s = status();
  EXPECT_EQ(s["job"]["state"], "failed");
  EXPECT_EQ(
      s["job"]["error"],
      "no guitar to capture in that section (it is silent or too short once the other parts are taken out)");
  EXPECT_EQ(h_.text(), before);
}

}  // namespace
