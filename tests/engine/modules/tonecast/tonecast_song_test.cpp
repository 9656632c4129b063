// The song-scan commands through the engine: the catalogue entries, a scan of a rendered song
// from a file and from a clip (times in source seconds), waiting and polling, cancel, the
// error texts, and the song capture's argument checks up to the capture job.

#include "engine/modules/tonecast/tonecast_song.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/dsp/tonecast/rig.h"
#include "engine/graph/audio_source.h"
#include "engine/media/wav_writer.h"
#include "engine/model/clip.h"
#include "engine/model/project.h"
#include "engine/modules/tonecast/tonecast_capture.h"
#include "engine/tonecast/capture/job.h"
#include "tests/engine/commands/harness.h"
#include "tests/engine/tonecast/scan/song_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using cmdtest::json;

// Scans rendered songs for a guitar or bass part and starts rig captures from what was found, all
// through commands. A test renders a plan, hands it over as a WAV file or as a clip, and then
// either waits for the reply or polls wait_done(). Scans and captures run in the background, one
// of each at a time, so a test that starts a capture without waiting ends it with stop_capture().
class TonecastSong : public ::testing::Test {
 protected:
  void SetUp() override { h_.add_tracks(1); }

  // The rendered song written as a WAV file; its path.
  std::string song_file(const scan_fixture::Plan& plan) {
    // The rendered song must stay alive through the write because the spans below point into its
    // channels. Each call uses the same path, so a second song replaces the first.
    const auto s = scan_fixture::render(plan);
    const std::span<const float> ch[] = {s.left, s.right};
    const auto path = dir_.path() / "Demo Song.wav";
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. The
    // same holds for song_clip().
    EXPECT_TRUE(media::write_wav(path, ch, 32, s.rate).ok());
    return path.string();
  }

  // The rendered song as an audio clip starting at `at` timeline seconds; the clip's id.
  std::string song_clip(const scan_fixture::Plan& plan, double at) {
    // The audio is stored under its asset id before the clip that names it enters the project, so
    // the clip has its source from the start.
    const auto s = scan_fixture::render(plan);
    auto audio = std::make_shared<graph::AudioSource>();
    audio->channels = {s.left, s.right};
    audio->sample_rate = s.rate;
    h_.engine->put_audio("asset_song", audio);
    std::string id;
    EXPECT_TRUE(h_.edit([&](model::Project& p) -> commands::CmdResult {
      auto clip = model::Clip::audio("Gtr take", "asset_song", at, plan.seconds);
      // Copied out inside the edit because the clip's id is made there and the edit's own result
      // just tells whether it worked.
      id = clip.id;
      p.tracks[0].clips.push_back(clip);
      return json::object();
    }));
    return id;
  }

  // Stops the capture a test started and waits for its thread, so that the next may start.
  void stop_capture() {
    // Null when no capture was started, in which case there is nothing to stop.
    const auto job = ::tonecast::job::current(commands::tonecast::capture_slot(*h_.engine));
    if (!job) return;
    // The flag is a request that the job's thread sees in its own time, so the loop below waits
    // until the thread reports that it is done.
    job->cancel = true;
    while (!job->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

  // Polls every 10 ms for up to 2000 rounds, about 20 seconds, and returns on the first state
  // other than "running", be it finished, failed or cancelled. When the time is up it gives null.
  json wait_done() {
    for (int i = 0; i < 2000; ++i) {
      const json st = h_.ok("tonecast_scan_status");
      if (st["state"] != "running") return st;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return json();
  }

  // Declared before the harness so that it is destroyed after it, and the song files outlast the
  // engine that reads them.
  test_support::TempDir dir_{"tembrix-tonecast-song"};
  cmdtest::Harness h_{commands::tonecast_song::command_list()};
};

// Asking for a scan that was never started is a normal answer with a note, so a client can poll
// freely. Taking a candidate from it is an error.
TEST_F(TonecastSong, NoScanYet) {
  EXPECT_EQ(h_.ok("tonecast_scan_status"),
            json({{"state", "none"}, {"note", "no scan yet (tonecast_scan)"}}));
  EXPECT_EQ(h_.ok("tonecast_scan_cancel"), json({{"cancelled", false}, {"note", "no scan is running"}}));
  EXPECT_EQ(h_.err("tonecast_capture_song", {{"track", "T0"}, {"candidate", "A"}}),
            "no scan to take a candidate from: run tonecast_scan first");
}

TEST_F(TonecastSong, CatalogueEntries) {
  const auto specs = commands::specs_of(commands::tonecast_song::command_list());
  // ASSERT stops the test here if the count is wrong, since the loop and the checks below index up
  // to 3.
  ASSERT_EQ(specs.size(), 4u);
  const char* names[] = {"tonecast_scan", "tonecast_scan_status", "tonecast_scan_cancel",
                         "tonecast_capture_song"};
  // Scanning counts as read-only although it starts a job, because it leaves the project as it
  // was. Cancel and capture do not.
  const bool marks[] = {true, true, false, false};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(specs[i].name, names[i]);
    EXPECT_EQ(specs[i].read_only, marks[i]);
    EXPECT_EQ(specs[i].schema["additionalProperties"], false);
  }
  EXPECT_EQ(specs[0].schema["required"], json({"instrument"}));
  EXPECT_EQ(specs[0].schema["properties"]["instrument"],
            json({{"type", "string"}, {"enum", {"guitar", "bass"}}}));
  // Only the track is required by the schema. The choice between a candidate and regions is
  // checked by the command itself, which has its own message for it.
  EXPECT_EQ(specs[3].schema["required"], json({"track"}));
  EXPECT_EQ(specs[3].schema["properties"]["regions"]["items"],
            json({{"type", "array"}, {"items", {{"type", "number"}}}}));
}

TEST_F(TonecastSong, ScanArgumentErrors) {
  // The file does not exist, but the instrument is checked first, so its message is the one that
  // comes back.
  EXPECT_EQ(h_.err("tonecast_scan", {{"file", "x.wav"}}), "missing 'instrument'");
  EXPECT_EQ(h_.err("tonecast_scan", {{"instrument", "keys"}, {"file", "x.wav"}}),
            "instrument: guitar or bass");
  EXPECT_EQ(h_.err("tonecast_scan", {{"instrument", "bass"}}),
            "give the source: clip (an audio clip id) or file (a path)");
  scan_fixture::Plan p;
  // Long enough to pass the 3-second minimum, so each error below comes from the range asked for
  // and not from the song.
  p.seconds = 5;
  const auto file = song_file(p);
  // The instrument is read as the rigs read it: trimmed, any case, its other words.
  for (const char* word : {"guitar", " Bass ", "GTR", "bass guitar"}) {
    // Reaching the range error means that the word was accepted as an instrument. Start 6 lies
    // past the end of the 5-second song.
    EXPECT_EQ(h_.err("tonecast_scan", {{"instrument", word}, {"file", file}, {"start", 6}}),
              "that range is outside the source (it runs 0.00-5.00 s)")
        << word;
  }
  // With no start given the range is 0 to 2.9 s, just under the limit of 3.
  EXPECT_EQ(h_.err("tonecast_scan", {{"instrument", "guitar"}, {"file", file}, {"end", 2.9}}),
            "too short to scan (under 3 s); use tonecast_capture on the section instead");
  // A scan refused for its range still counts as the last scan, so the status is "failed" here and
  // not "none".
  EXPECT_EQ(h_.ok("tonecast_scan_status")["state"], "failed");
}

TEST_F(TonecastSong, ScansAFileAndReportsCandidatesWithRegions) {
  scan_fixture::Plan p;
  // The guitar plays from 4 to 30 s of 40, which leaves parts without it for the scan to tell
  // apart.
  p.seconds = 40;
  p.guitar_from = 4;
  p.guitar_to = 30;
  const json r = h_.ok("tonecast_scan", {{"instrument", "guitar"}, {"file", song_file(p)}});
  EXPECT_EQ(r["source"], "Demo Song");
  EXPECT_EQ(r["presence_start"], 0.0);
  EXPECT_EQ(r["presence_step"], 1.0);
  // One presence value per second of song: 40 s at a step of 1.0.
  EXPECT_EQ(r["presence"].size(), 40u);
  // ASSERT, because the first candidate is read by reference on the next line.
  ASSERT_FALSE(r["candidates"].empty());
  const json& a = r["candidates"][0];
  // Fixes the number of fields, so adding one to a candidate means changing this count.
  EXPECT_EQ(a.size(), 15u);
  ASSERT_FALSE(a["regions"].empty());
  // A region is [start, end], and the guitar plays for 26 s; a candidate offers an excerpt of at
  // most 14 s, not the whole stretch.
  EXPECT_LE(a["regions"][0][1].get<double>() - a["regions"][0][0].get<double>(), 14.0);
  EXPECT_EQ(r["summary"].get<std::string>().rfind(a["name"].get<std::string>() + " (", 0), 0u);
  const json& s = r["stretches"][0];
  EXPECT_EQ(s["tone"]["density"].size(), 4u);
  // The long data, the tone curve and the per-second values, is kept out of the reply, which has
  // the short density list of four values instead.
  EXPECT_FALSE(s["tone"].contains("curve"));
  EXPECT_FALSE(s.contains("per_second"));
  const json st = h_.ok("tonecast_scan_status");
  EXPECT_EQ(st["state"], "finished");
  EXPECT_EQ(st["result"]["scan"], st["scan"]);
  // A finished scan cannot be cancelled; the call succeeds and says false.
  EXPECT_EQ(h_.ok("tonecast_scan_cancel")["cancelled"], false);

  // A song capture from the candidate checks its arguments, isolates the regions and starts
  // the capture job on them.
  EXPECT_EQ(h_.err("tonecast_capture_song", {{"track", "T0"}, {"candidate", "Z"}})
                .rfind("no candidate 'Z' in the last scan (it has: A", 0),
            0u);
  // The wording is left open here; what counts is that a bad track is refused before a job starts.
  EXPECT_EQ(h_.err("tonecast_capture_song", {{"track", "nope"}, {"candidate", "A"}}).empty(), false);
  // " a " finds candidate A, so ids are trimmed and matched in any case. With wait false the reply
  // comes as soon as the job has started, without a rig.
  const json started =
      h_.ok("tonecast_capture_song", {{"track", "T0"}, {"candidate", " a "}, {"wait", false}});
  EXPECT_EQ(started["started"], true);
  EXPECT_TRUE(started["job"].get<std::string>().starts_with("rig_")) << started.dump();
  EXPECT_FALSE(started["regions"].empty());
  EXPECT_EQ(started["note"], "tonecast_status shows progress and lands the rig when it is done");
  // The capture would otherwise go on after the test's checks are done.
  stop_capture();
}

TEST_F(TonecastSong, MonoAndSilentSongsFindNothingApart) {
  // A mono file reads as its one channel twice: everything sits in the centre.
  scan_fixture::Plan p;
  p.seconds = 12;
  // Puts the guitar in the middle, so the left channel alone holds it along with the rest.
  p.guitar_pan = 0;
  const auto s = scan_fixture::render(p);
  const std::span<const float> mono[] = {s.left};
  const auto path = dir_.path() / "mono.wav";
  ASSERT_TRUE(media::write_wav(path, mono, 32, s.rate).ok());
  const json r = h_.ok("tonecast_scan", {{"instrument", "guitar"}, {"file", path.string()}});
  // Identical channels have no side to separate, so a position with any other name would be an
  // error of the scan.
  for (const json& pos : r["positions"]) EXPECT_EQ(pos["name"], "centre");
  // 8 s at 48000 samples per second, well over the 3-second minimum, so the silence is scanned and
  // not refused for its length.
  const std::vector<float> quiet(8 * 48000, 0.0f);
  const std::span<const float> silent[] = {quiet, quiet};
  const auto sp = dir_.path() / "silent.wav";
  ASSERT_TRUE(media::write_wav(sp, silent, 32, 48000).ok());
  const json q = h_.ok("tonecast_scan", {{"instrument", "bass"}, {"file", sp.string()}});
  // Finding nothing is a result and not an error: the candidate list is empty and the first note,
  // repeated as the summary, says why.
  EXPECT_TRUE(q["candidates"].empty());
  EXPECT_EQ(q["summary"], q["notes"][0]);
  EXPECT_EQ(q["notes"][0].get<std::string>().rfind("No bass found", 0), 0u);
}

// Times go in and come out on the timeline. The clip starts at 30 s, so start 35 is second 5 of
// the song.
TEST_F(TonecastSong, AClipScanSpeaksInTimelineSeconds) {
  scan_fixture::Plan p;
  p.seconds = 30;
  p.guitar_from = 2;
  p.guitar_to = 28;
  const std::string clip = song_clip(p, 30);
  const json started =
      h_.ok("tonecast_scan", {{"instrument", "guitar"}, {"clip", clip}, {"start", 35}, {"wait", false}});
  EXPECT_EQ(started["started"], true);
  EXPECT_EQ(started["scan"]["clip"], clip);
  // Sent at once, while the first scan is still at work; a second one is refused, not queued.
  EXPECT_EQ(h_.err("tonecast_scan", {{"instrument", "guitar"}, {"clip", clip}}),
            "a scan is already running (tonecast_scan_status shows it; tonecast_scan_cancel stops it)");
  const json done = wait_done();
  ASSERT_EQ(done["state"], "finished") << done.dump();
  const json& r = done["result"];
  EXPECT_EQ(r["source"], "Gtr take");
  EXPECT_EQ(r["presence_start"], 35.0);
  // The clip ends at 30 + 30 = 60 s on the timeline, and 60 - 35 leaves 25 values.
  EXPECT_EQ(r["presence"].size(), 25u);
  ASSERT_FALSE(r["stretches"].empty());
  // The guitar enters at 30 + 2 = 32 s, before the scan's start, so the stretch is cut to begin at
  // 35 or later.
  EXPECT_GE(r["stretches"][0]["start"].get<double>(), 35.0);
  // The guitar stops at second 28 of the song, 30 + 28 = 58 on the timeline, with 1.5 s allowed
  // for how finely the scan finds edges.
  EXPECT_NEAR(r["stretches"][0]["end"].get<double>(), 58.0, 1.5);
}

TEST_F(TonecastSong, ACancelledScanReadsCancelled) {
  // A minute of song: its scan takes seconds, the cancel comes at once.
  scan_fixture::Plan p;
  p.seconds = 60;
  const auto file = song_file(p);
  h_.ok("tonecast_scan", {{"instrument", "bass"}, {"file", file}, {"wait", false}});
  // True means that a running scan was told to stop. Its end is seen later through the status,
  // hence the wait that follows.
  EXPECT_EQ(h_.ok("tonecast_scan_cancel"), json({{"cancelled", true}}));
  const json done = wait_done();
  EXPECT_EQ(done["state"], "cancelled");
  EXPECT_EQ(done["error"], "cancelled");
  // A cancelled scan leaves no candidates, and the message carries its error text so that the
  // caller knows why.
  EXPECT_EQ(h_.err("tonecast_capture_song", {{"track", "T0"}, {"candidate", "A"}}),
            "the last scan failed (cancelled); run tonecast_scan again");
}

TEST_F(TonecastSong, CaptureSongArgumentErrors) {
  scan_fixture::Plan p;
  p.seconds = 8;
  const auto file = song_file(p);
  // Takes the arguments by value so that it can add the track to its own copy.
  const auto err = [this](json args) {
    args["track"] = "T0";
    return h_.err("tonecast_capture_song", args);
  };
  EXPECT_EQ(h_.err("tonecast_capture_song", {{"candidate", "A"}}), "missing 'track'");
  EXPECT_EQ(err(json::object()),
            "give candidate (an id from the last tonecast_scan) or regions ([[start, end], ...])");
  // An empty list is told apart from no list at all: regions was given, so the message asks for an
  // entry and not for the argument.
  EXPECT_EQ(err({{"regions", json::array()}, {"file", file}, {"instrument", "guitar"}}),
            "regions: give at least one [start, end]");
  EXPECT_EQ(err({{"regions", {{10, 9}}}, {"file", file}, {"instrument", "guitar"}}),
            "regions: each is [start, end] in seconds with end after start");
  // With regions from a file there is no scan to take the instrument from, so it has to be given.
  EXPECT_EQ(err({{"regions", {{1, 3}}}, {"file", file}}), "instrument: guitar or bass");
  // Half a second is under the one-second minimum, so an accepted instrument word leads to the
  // region error. This runs through the words without starting a job.
  for (const char* word : {"guitar", "Electric Guitar", " bass"}) {
    EXPECT_EQ(
        err({{"regions", {{1, 1.5}}}, {"file", file}, {"instrument", word}}),
        "the region 1.00-1.50 s is outside the source or shorter than a second (the source runs 0.00-8.00 s)")
        << word;
  }
  // Half a second past the end is accepted; unpositioned regions go to the job as they are,
  // positioned ones isolated first.
  const auto start = [this](json args) {
    // Each call starts a real job and ends it before returning, because a second capture cannot
    // start while one runs.
    args["track"] = "T0";
    args["wait"] = false;
    const json r = h_.ok("tonecast_capture_song", args);
    stop_capture();
    return r;
  };
  // The song is 8 s long, and the region comes back as asked, with its end at 8.5 and not cut to
  // 8.0.
  EXPECT_EQ(start({{"regions", {{6, 8.5}}}, {"file", file}, {"instrument", "guitar"}})["regions"],
            json::parse("[[6.0, 8.5]]"));
  // A pan makes the region a positioned one, so it goes through the isolation step before the job
  // starts.
  EXPECT_EQ(start({{"regions", {{1, 4}}}, {"file", file}, {"instrument", "guitar"}, {"pan", 3}})["started"],
            true);
}

// A song capture that waits lands its rig on the track as one undo step and answers with the
// landing plus the regions it was made from.
TEST_F(TonecastSong, CaptureSongLandsTheRigAsOneStep) {
  // The landing is checked, not how close the match comes: the rig is fitted on the coarse grid.
  setenv("TEMBRIX_TONECAST_COARSE_FIT", "1", 1);
  scan_fixture::Plan p;
  p.seconds = 8;
  const auto file = song_file(p);
  // Read after the track was added, so the difference below counts the landing alone.
  const std::size_t depth = h_.undo_depth();
  // No wait argument, so the call returns once the rig has landed, and no stop_capture() is
  // needed.
  const json reply = h_.ok("tonecast_capture_song", {{"track", "T0"},
                                                     {"regions", {{1, 7}}},
                                                     {"file", file},
                                                     {"instrument", "guitar"},
                                                     {"name", "Song rig"}});
  EXPECT_EQ(reply["rig"], "Song rig") << reply.dump();
  EXPECT_EQ(reply["regions"], json::parse("[[1.0, 7.0]]"));
  // The device and its rig arrive together, so one undo takes the whole capture back.
  EXPECT_EQ(h_.undo_depth(), depth + 1);
  const auto chain = h_.engine->project().tracks[0].chain;
  ASSERT_EQ(chain.size(), 1u);
  const auto rig = tonecast::Rig::parse(chain[0].state);
  // The report is what a rig from a capture carries; a fresh starting rig has none. ASSERT also
  // guards the name check below against an empty result.
  ASSERT_TRUE(rig && rig->report);
  EXPECT_EQ(rig->name, "Song rig");
  // The variable is process-wide and would make captures in later tests use the coarse grid as
  // well.
  unsetenv("TEMBRIX_TONECAST_COARSE_FIT");
}

}  // namespace
