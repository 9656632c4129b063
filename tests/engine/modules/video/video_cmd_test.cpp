// The video commands against files made by the ffmpeg command: answers, errors in the
// commands' words, one undo step per change, the project untouched by every refusal, and the
// imported sound lined up with the picture to the sample.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "engine/analysis/loudness.h"
#include "engine/export/export_cmds.h"
#include "engine/media/decode.h"
#include "engine/model/project.h"
#include "engine/modules/video/video_cmds.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/temp_dir.h"
#include "tests/video/sample_videos.h"
#include "video/lib/probe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds the command set for the tests that follow, which run real sample files through a project
// held in memory. The fixture hands this list to a harness, and each test then imports a video,
// sends commands by name with JSON arguments and compares the answers with the project. State
// builds up inside a test: a later import replaces the video but leaves earlier sound tracks, and
// several tests rely on that to have something to mix. The export commands join the video ones
// because video_export also answers with figures for the mix. A few tests call the command code
// directly on a copied project, to reach inputs that are awkward to make as files.
commands::CommandList vc_commands() {
  commands::CommandList list = commands::video_cmd::command_list();
  commands::append(list, commands::export_::command_list());
  return list;
}

// Each test gets a new fixture, so a new harness with its own project and undo history. Both
// directories point at the same temporary folder. Members are built before the constructor body
// runs, so the variables reach only code that reads them after h exists.
struct VideoCmd : ::testing::Test {
  VideoCmd() {
    setenv("TEMBRIX_LIBRARY_DIR", tmp.path().c_str(), 1);
    setenv("TEMBRIX_SETTINGS_DIR", tmp.path().c_str(), 1);
  }
  // The check sits in SetUp because GoogleTest does not run the test body after a skip or a fatal
  // failure raised there.
  void SetUp() override { SKIP_WITHOUT_FFMPEG(); }
  // Imports a sample and checks it became one undo step.
  json import(const std::string& name, json extra = json::object()) {
    return import_path(video_test::sample(name), std::move(extra));
  }
  // Takes extra by value, so adding the path leaves the caller's JSON alone; the table of cases
  // below can still print its own arguments. The check is an EXPECT because GoogleTest's fatal
  // assertions only compile in functions that return void.
  json import_path(const std::string& path, json extra = json::object()) {
    const std::size_t before = h.undo_depth();
    extra["path"] = path;
    json answer = h.ok("video_import", extra);
    EXPECT_EQ(h.undo_depth(), before + 1);
    return answer;
  }
  // The command fails with `text` and leaves the project and its history as they were.
  void refused(const std::string& name, const json& args, const std::string& text) {
    // Both snapshots are needed. The text catches an edit that was left behind, and the undo depth
    // catches a step recorded for a change that never happened.
    const std::string project = h.text();
    const std::size_t undo = h.undo_depth();
    EXPECT_EQ(h.err(name, args), text) << name << " " << args.dump();
    EXPECT_EQ(h.text(), project) << name;
    EXPECT_EQ(h.undo_depth(), undo) << name;
  }
  // Declared before h so that the folder exists first and is deleted last, after the harness that
  // may still use it is gone.
  test_support::TempDir tmp{"tembrix-video-cmd"};
  cmdtest::Harness h{vc_commands()};
};

// Uses no fixture, so it runs even where ffmpeg is not installed. The fixed indexes further down
// (0, 4, 5, 10) depend on the order checked here.
TEST(VideoCatalogue, ElevenEntriesInOrder) {
  const auto specs = commands::specs_of(commands::video_cmd::command_list());
  const std::vector<std::string> want = {"video_import", "video_offset", "video_set",     "video_remove",
                                         "video_relink", "video_get",    "video_hit_add", "video_hit_remove",
                                         "video_cuts",   "video_locate", "video_export"};
  // Fatal, because the loop indexes specs by the length of want and would read past the end of a
  // shorter list.
  ASSERT_EQ(specs.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(specs[i].name, want[i]);
    // The key must be present even for commands that need no argument.
    EXPECT_TRUE(specs[i].schema.contains("required")) << want[i];
    EXPECT_EQ(specs[i].read_only, want[i] == "video_get") << want[i];
  }
  EXPECT_EQ(specs[0].schema["required"], json::array({"path"}));
  // Entry 5 is video_get, which takes no arguments and is the one read-only command of the eleven.
  EXPECT_EQ(specs[5].schema["properties"], json::object());
  EXPECT_EQ(
      specs[0].schema["properties"]["start"],
      json({{"description",
             "Where the first frame goes on the timeline (default 0). Seconds, text the timeline understands "
             "(\"bar 17\", a section name), or a video timecode HH:MM:SS:FF (\"01:00:12:05\")"}}));
  EXPECT_EQ(specs[4].schema["properties"]["force"]["description"], "");
  const std::string export_text = specs[10].description;
  EXPECT_TRUE(export_text.ends_with("Sound is AAC; pcm=true keeps it uncompressed (.mov only)."))
      << export_text;
}

TEST_F(VideoCmd, ImportPutsTheSoundOnATrackToTheSample) {
  const json answer = import("tone25.mp4", {{"start", 1.5}});
  EXPECT_EQ(answer["name"], "tone25");
  EXPECT_EQ(answer["fps"], 25);
  EXPECT_EQ(answer["frames"], 50);
  EXPECT_EQ(answer["start"], 1.5);
  EXPECT_EQ(answer["end"], 3.5);
  EXPECT_EQ(answer["drop_frame"], false);
  EXPECT_EQ(answer["found"], true);
  EXPECT_FALSE(answer.contains("note"));
  // Held by value, so the track and clip references below stay valid whatever the engine does
  // later, such as the undo at the end.
  const model::Project p = h.engine->project();
  ASSERT_EQ(p.tracks.size(), 1u);
  const model::Track& track = p.tracks[0];
  EXPECT_EQ(track.name, "tone25 (video sound)");
  EXPECT_EQ(answer["audio_track"], track.id);
  ASSERT_EQ(track.clips.size(), 1u);
  const model::Clip& clip = track.clips[0];
  EXPECT_EQ(clip.name, "tone25 sound");
  EXPECT_EQ(clip.start, 1.5);
  EXPECT_EQ(clip.offset, 0.0);
  // The sound need not end exactly on the last frame. The tolerance of 0.03 s is still shorter
  // than one frame, which is 0.04 s at 25 fps.
  EXPECT_NEAR(clip.length, 2.0, 0.03);
  // The video records which clip carries its sound; this link has to name the clip that was just
  // made.
  EXPECT_EQ(p.video->audio_clip, clip.id);

  // The 44.1 kHz tone starts 0.5 s into the file: in the stored 48 kHz asset it starts at
  // sample 24000, so it sounds half a second after the first frame.
  auto decoded = media::decode(p.assets.at(*clip.asset).path);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->sample_rate, 48000);
  const std::vector<float>& left = decoded->channels[0];
  // Counts samples up to the first one at 0.01 or louder, about -40 dBFS. A silent file would run
  // the count to the end of the data and miss the expected value.
  std::size_t onset = 0;
  while (onset < left.size() && std::abs(left[onset]) < 0.01f) ++onset;
  // 48 samples are 1 ms at 48 kHz. That leaves room for the tone's rise through the threshold and
  // the lossy codec, but not for a start that is off by a video frame, 1920 samples.
  EXPECT_NEAR(static_cast<double>(onset), 24000.0, 48.0);

  // One undo step takes back the video and its track together.
  ASSERT_TRUE(h.engine->command("undo", json::object()));
  EXPECT_FALSE(h.engine->project().video);
  EXPECT_TRUE(h.engine->project().tracks.empty());
}

// A file name that is not UTF-8 is stored and answered as JSON text can carry it.
TEST_F(VideoCmd, ImportMendsAFileNameThatIsNotUtf8) {
  // The byte 0xFF never occurs in valid UTF-8, so this name cannot go into JSON text unchanged.
  // The copy makes it a real file that can be opened.
  const fs::path odd = tmp.path() / "take\xff.mp4";
  fs::copy_file(video_test::sample("tone25.mp4"), odd);
  const json answer = import_path(odd.string());
  // These three bytes are U+FFFD, the Unicode replacement character, standing in for the single
  // bad byte. The answer, the track and the clip must all carry the same mended name.
  const std::string mended = "take\xEF\xBF\xBD";
  EXPECT_EQ(answer["name"], mended);
  EXPECT_EQ(answer["path"], (tmp.path() / (mended + ".mp4")).string());
  const model::Project p = h.engine->project();
  ASSERT_EQ(p.tracks.size(), 1u);
  EXPECT_EQ(p.tracks[0].name, mended + " (video sound)");
  EXPECT_EQ(p.tracks[0].clips.at(0).name, mended + " sound");
  // The JSON library throws when it writes a string that is not UTF-8, so one unmended name
  // anywhere in the project would show up here.
  EXPECT_NO_THROW((void)h.text());  // the project still writes
}

TEST_F(VideoCmd, ImportTimecodeAndDropFrame) {
  // In these cases the separator before the frame field picks the kind of timecode: a semicolon
  // means drop-frame, a colon does not. With no timecode given, the 29.97 fps file gets
  // drop-frame. At 25 fps drop-frame does not exist, so a semicolon is accepted on import but the
  // answer comes back with a colon.
  struct Case {
    const char* file;
    json extra;
    bool drop;
    const char* timecode_start;
  } cases[] = {
      {"testsrc2997.mp4", json::object(), true, "00:00:00;00"},
      {"testsrc2997.mp4", {{"timecode_start", "01:00:00:00"}}, false, "01:00:00:00"},
      {"testsrc2997.mp4", {{"timecode_start", "01:00:00;00"}}, true, "01:00:00;00"},
      {"tone25.mp4", {{"timecode_start", "01:00:00;00"}, {"audio", false}}, false, "01:00:00:00"},
  };
  // The imports run one after another in the same project, so from the second on each also
  // replaces a video, and import still expects exactly one undo step.
  for (const Case& c : cases) {
    const json answer = import(c.file, c.extra);
    EXPECT_EQ(answer["drop_frame"], c.drop) << c.extra.dump();
    EXPECT_EQ(answer["timecode_start"], c.timecode_start) << c.extra.dump();
    EXPECT_EQ(answer["audio_track"], nullptr) << "no sound asked for or none in the file";
  }
  EXPECT_TRUE(h.engine->project().tracks.empty());
  // A second import replaced the first: one video, its hits gone.
  EXPECT_EQ(h.engine->project().video->name, "tone25");
}

TEST_F(VideoCmd, BadFilesAreRefusedAndChangeNothing) {
  const std::string missing = video_test::missing_path();
  const std::string text_file = (tmp.path() / "notes.mp4").string();
  // Writes plain text under a video extension, so the refusal has to come from the content and not
  // from the name.
  std::system(("echo hello > '" + text_file + "'").c_str());
  refused("video_import", json::object(), "missing 'path'");
  // Arguments that are not an object, and a path that is not a string, are answered like a missing
  // path instead of throwing.
  refused("video_import", json::array({1}), "missing 'path'");
  refused("video_import", {{"path", 3}}, "missing 'path'");
  refused("video_import", {{"path", missing}}, "no file at " + missing);
  for (const std::string& bad :
       {video_test::sample("truncated.mp4"), video_test::sample("garbage.mp4"), text_file}) {
    refused("video_import", {{"path", bad}}, "cannot open " + bad);
  }
  const std::string sound = video_test::sample("sound.m4a");
  const auto probed = ::video::probe(sound);
  // Fatal, because error() is only meaningful on a failed probe. The expected words are taken from
  // the probe itself, which shows that the command passes them on unchanged.
  ASSERT_FALSE(probed);
  refused("video_import", {{"path", sound}}, probed.error());
  refused("video_import", {{"path", video_test::sample("tone25.mp4")}, {"start", json::array()}},
          "a time must be seconds, a timecode or text like \"bar 17\"");
  // Five fields are one more than HH:MM:SS:FF has. The file is good, so only the timecode can be
  // the cause.
  refused("video_import", {{"path", video_test::sample("tone25.mp4")}, {"timecode_start", "1:2:3:4:5"}},
          "'1:2:3:4:5' is not a timecode");
}

// Two wordings are in use. Commands that need a picture to work on also suggest video_import,
// while removing and relinking only state that there is no video.
TEST_F(VideoCmd, WithoutAVideoEveryCommandSaysSo) {
  const std::string import_one = "the project has no video — import one with video_import";
  const std::string none = "the project has no video";
  for (const char* name :
       {"video_offset", "video_set", "video_hit_add", "video_locate", "video_cuts", "video_export"})
    refused(name, json::object(), import_one);
  for (const char* name : {"video_remove", "video_hit_remove"}) refused(name, json::object(), none);
  // The path is a good one, so the answer can only be about the missing video.
  refused("video_relink", {{"path", video_test::sample("tone25.mp4")}}, none);
  // Asking is not an error: without a video the answer is an explicit null.
  EXPECT_EQ(h.ok("video_get"), json({{"video", nullptr}}));
  // Only the eleven names are taken.
  EXPECT_EQ(h.err("video_gets"), "unknown command 'video_gets'");
  // A timecode cannot become seconds without a frame rate, so this message takes the place of the
  // general one that a call without a time gets.
  refused("video_hit_add", {{"time", "00:00:01:00"}},
          "'00:00:01:00' is a timecode, and timecodes need a video in the project (video_import)");
}

TEST_F(VideoCmd, OffsetMovesPictureHitsAndSound) {
  import("tone25.mp4", {{ "start", 10 }});
  h.ok("video_hit_add", {{"time", 11.0}, {"name", "Door"}});
  // When both are given, by is added to start: 10 + 2 = 12. The next call moves 5 frames at 25
  // fps, which is 0.2 s, to 12.2.
  EXPECT_EQ(h.ok("video_offset", {{"start", 10}, {"by", 2}})["start"], 12);
  EXPECT_EQ(h.ok("video_offset", {{"frames", 5}})["start"], 12.2);
  const json back = h.ok("video_offset", {{"start", -3}});
  // A start before the timeline is held at 0. moved_by reports the distance really travelled, 0 -
  // 12.2, and not the distance asked for.
  EXPECT_EQ(back["start"], 0);
  EXPECT_EQ(back["moved_by"], -12.2);
  const model::Project p = h.engine->project();
  EXPECT_EQ(p.tracks[0].clips[0].start, 0.0);
  // The hit was placed at 11 with the video at 10, so it lies 1 s into the picture and reads 1.0
  // once the video starts at 0.
  EXPECT_EQ(h.ok("video_get")["hits"][0]["time"], 1.0) << "hits keep their place in the picture";
  // With move_audio off the picture goes to 4 while the clip stays at 0. The two drags of 1 s
  // below then give 6.
  h.ok("video_offset", {{"start", 4}, {"move_audio", false}});
  EXPECT_EQ(h.engine->project().tracks[0].clips[0].start, 0.0);

  // A drag: two moves with one gesture are one step.
  const std::size_t before = h.undo_depth();
  h.ok("video_offset", {{"by", 1}, {"gesture", "drag-1"}});
  h.ok("video_offset", {{"by", 1}, {"gesture", "drag-1"}});
  EXPECT_EQ(h.undo_depth(), before + 1);
  EXPECT_EQ(h.engine->project().video->start, 6.0);
  // A JSON boolean is not read as the number 1.
  refused("video_offset", {{"start", true}}, "a time must be seconds, a timecode or text like \"bar 17\"");
}

TEST_F(VideoCmd, DropFrameTimecodesAreTimesOnTheWallClock) {
  import("testsrc2997.mp4");
  // Ten minutes of drop-frame labels are 17,982 frames, not 18,000.
  EXPECT_EQ(h.ok("video_offset", {{"start", "00:10:00;00"}})["start"], 599.999);
  // Moving the video does not relabel its first frame.
  EXPECT_EQ(h.ok("video_get")["timecode_start"], "00:00:00;00");
}

TEST_F(VideoCmd, AMovedFileIsFoundBesideTheProject) {
  const fs::path project = tmp.path() / "Song";
  fs::create_directories(project / "video");
  const fs::path first = tmp.path() / "reel.mp4";
  fs::copy_file(video_test::sample("testsrc25_2.8s.mp4"), first);
  import_path(first.string());
  // Sets the project's folder directly, with no save. The search for a moved file uses this path,
  // looking in the folder's video subfolder.
  h.engine->lock_state()->project.path = project.string();
  fs::rename(first, project / "video" / "reel.mp4");
  const json got = h.ok("video_get");
  EXPECT_EQ(got["found"], true);
  // The new place is reported beside the recorded path, not in its stead. A later call still
  // starts from the old path and searches again.
  EXPECT_EQ(got["moved_to"], (project / "video" / "reel.mp4").string());
  EXPECT_EQ(got["path"], first.string()) << "looking does not change the record";
  // Cut finding reads the file where it is now.
  EXPECT_EQ(h.ok("video_cuts")["added"], 0);
  // With neither the recorded file nor the one beside the project left, the search fails, and the
  // error names the recorded path.
  fs::remove(project / "video" / "reel.mp4");
  refused("video_cuts", json::object(),
          "the video file is missing (" + first.string() + ") — relink it with video_relink");
}

TEST_F(VideoCmd, TimecodeSettings) {
  import("tone25.mp4", {{"start", 12}, { "audio", false }});
  EXPECT_EQ(h.ok("video_set", {{"timecode_start", "01:00:00:00"}, {"name", "Reel 1"}}),
            json({{"timecode_start", "01:00:00:00"}, {"drop_frame", false}, {"name", "Reel 1"}}));
  // Timecodes are times everywhere: the first frame's timecode is the video's start.
  EXPECT_EQ(h.ok("video_hit_add", {{"time", "01:00:01:00"}})["time"], 13);
  refused("video_set", {{"timecode_start", "00:00:00:00"}, {"drop_frame", true}},
          "drop-frame timecode is only for 29.97 and 59.94 fps; this video is 25 fps");
  // At 25 fps the frame field runs from 0 to 24, so 30 is refused when setting the start and 99
  // when adding a hit.
  refused("video_set", {{"timecode_start", "00:00:00:30"}}, "'00:00:00:30' is not a timecode at 25 fps");
  refused("video_hit_add", {{"time", "00:00:00:99"}}, "'00:00:00:99' is not a timecode at 25 fps");
}

// Drop-frame labels are read at 59.94 and refused at 23.976, each rate as the file gives it.
TEST_F(VideoCmd, TimecodeAtTheNtscRates) {
  import("smptebars5994.mp4", {{"start", 12}, { "audio", false }});
  // Half a second before minute 1, whose first label is ;04: 30 frames after 00:00:59;30.
  EXPECT_EQ(h.ok("video_set", {{"timecode_start", "00:00:59;30"}, {"drop_frame", true}})["drop_frame"], true);
  // Ten frames after the first label: 10 × 1001 / 60000 = 0.1668 s, added to the start of 12.
  EXPECT_EQ(h.ok("video_hit_add", {{"time", "00:00:59;40"}})["time"], 12.167);
  // Labels ;00 to ;03 are skipped at this minute, so ;04 directly follows 00:00:59;59. That is 30
  // frames from the start, or 0.5005 s; counting the skipped labels would give 34 frames.
  EXPECT_EQ(h.ok("video_hit_add", {{"time", "00:01:00;04"}})["time"], 12.501);
  ASSERT_TRUE(h.engine->command("video_remove", json::object()));
  import("testsrc23976.mp4", {{"start", 0}, { "audio", false }});
  refused("video_set", {{"timecode_start", "00:00:00:00"}, {"drop_frame", true}},
          "drop-frame timecode is only for 29.97 and 59.94 fps; this video is 23.976 fps");
  // One second of labels is 24 frames, and at 24000/1001 fps those last 1.001 s of real time.
  EXPECT_EQ(h.ok("video_hit_add", {{"time", "00:00:01:00"}})["time"], 1.001);
}

TEST_F(VideoCmd, HitPointsAddRemoveAndLocate) {
  import("tone25.mp4", {{"start", 10}, { "audio", false }});
  // Puts the playhead between two frames so that the snap is visible: 1.345 s into the video is
  // frame 33.625, which rounds to 34, and 10 + 34 / 25 = 11.36. Frame 34 is 25 + 9, hence the
  // label 00:00:01:09 in the default name.
  ASSERT_TRUE(h.engine->command("transport_seek", {{"time", 11.345}}));
  // Without a time, the hit goes to the playhead.
  const json at_playhead = h.ok("video_hit_add");
  EXPECT_EQ(at_playhead["time"], 11.36);
  EXPECT_EQ(at_playhead["frame"], 34);
  EXPECT_EQ(at_playhead["name"], "Hit 00:00:01:09");
  // Frame 50 lies one past the last picture, since frames count from 0, but the video's end still
  // counts as inside. The next frame, at 12.04, is refused.
  EXPECT_EQ(h.ok("video_hit_add", {{"time", 12.0}, {"name", "end"}})["frame"], 50)
      << "the last instant is inside";
  refused("video_hit_add", {{"time", 12.04}},
          "that is outside the video (it runs 10.00s to 12.00s on the timeline)");
  h.ok("video_hit_add", {{"time", 10.2}, {"name", "Door"}});
  // Placed on the same frame as Door, to show that the order of adding breaks the tie. Its id is
  // kept for the removal by id below.
  const json second = h.ok("video_hit_add", {{"time", 10.2}, {"name", "Knock"}});
  json hits = h.ok("video_get")["hits"];
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0]["name"], "Door") << "sorted by time, same frame in order of adding";
  EXPECT_EQ(hits[1]["name"], "Knock");

  // Hits are found by name without regard to case. Door is 0.2 s in, and 0.2 × 25 = 5 gives the
  // frame field.
  const json moved = h.ok("video_locate", {{"hit", "door"}});
  EXPECT_EQ(moved["time"], 10.2);
  EXPECT_EQ(moved["timecode"], "00:00:00:05");
  EXPECT_EQ(h.ok("video_locate", {{"frame", 0}})["time"], 10);
  // Frame -300 is 12 s before the first frame, which would be -2 s on the timeline, so the
  // playhead stops at 0.
  EXPECT_EQ(h.ok("video_locate", {{"frame", -300}})["time"], 0);
  EXPECT_EQ(h.ok("video_locate", {{"timecode", "00:00:01:00"}})["time"], 11);
  // The playhead still stands where the last video_locate left it, one second or 25 frames into
  // the picture.
  EXPECT_EQ(h.ok("video_get")["playhead"],
            json({{"time", 11.0}, {"timecode", "00:00:01:00"}, {"frame", 25}}));
  refused("video_locate", json::object(), "give a timecode, a frame or a hit");
  refused("video_locate", {{"timecode", "xx"}}, "'xx' is not a timecode at 25 fps");

  // Null arguments count as none, and removal needs to be told what to remove; it does not fall
  // back to removing everything.
  refused("video_hit_remove", json(nullptr), "which hit? Give 'hit' (id or name) or all=true");
  // The error lists the hits in time order, so someone who mistyped a name can pick the right one.
  refused("video_hit_remove", {{"hit", "Bang"}},
          "no hit point 'Bang'. Hits: Door, Knock, Hit 00:00:01:09, end");
  EXPECT_EQ(h.ok("video_hit_remove", {{"hit", second["id"]}}), json({{"removed", 1}}));
  EXPECT_EQ(h.ok("video_hit_remove", {{"hit", "DOOR"}}), json({{"removed", 1}}));
  // all wins over hit. After the two removals above, two hits are left, and both go although only
  // one is named.
  EXPECT_EQ(h.ok("video_hit_remove", {{"all", true}, {"hit", "end"}}), json({{"removed", 2}}));
  ASSERT_TRUE(h.engine->command("undo", json::object()));
  // Both hits removed by the single call return with a single undo.
  EXPECT_EQ(h.engine->project().video->hits.size(), 2u);
  h.ok("video_hit_add", {{"time", 10.0}, {"name", ""}});
  refused("video_hit_remove", {{"hit", "Bang"}}, "no hit point 'Bang'. Hits: , Hit 00:00:01:09, end");
}

TEST_F(VideoCmd, RemoveTakesTheTrackOnlyWhenAsked) {
  // Import holds a negative start at 0, as video_offset does.
  EXPECT_EQ(import("tone25.mp4", {{"start", -3}})["start"], 0);
  const json at_bar = import("tone25.mp4", {{"start", "bar 3"}});
  // A bar lasts 2 s in this project, so bar 3 begins after two bars, at 4 s.
  EXPECT_EQ(at_bar["start"], 4);
  EXPECT_EQ(at_bar["start_bar"], "bar 3");
  EXPECT_EQ(h.engine->project().tracks.size(), 2u) << "an earlier video's sound track stays";
  // Takes back the second import with its track, which leaves the first video and its one sound
  // track for the removals below.
  ASSERT_TRUE(h.engine->command("undo", json::object()));
  EXPECT_EQ(h.ok("video_remove"),
            json({{"removed", "tone25"}, {"hits_removed", 0}, {"audio_track_removed", false}}));
  EXPECT_EQ(h.engine->project().tracks.size(), 1u);
  // Brings the video back, so that the second removal can be tried with audio=true, which takes
  // the track as well.
  ASSERT_TRUE(h.engine->command("undo", json::object()));
  EXPECT_EQ(h.ok("video_remove", {{"audio", true}})["audio_track_removed"], true);
  EXPECT_TRUE(h.engine->project().tracks.empty());
}

TEST_F(VideoCmd, RelinkChecksTheLengthAndKeepsThePlacement) {
  // The project's 2.8 s video goes missing; a 4 s file is too long to be the same one.
  const fs::path gone = tmp.path() / "reel.mp4";
  fs::copy_file(video_test::sample("testsrc25_2.8s.mp4"), gone);
  import_path(gone.string(), {{"start", 4}});
  h.ok("video_hit_add", {{"time", 5.0}, {"name", "Door"}});
  fs::remove(gone);
  // A missing file is reported, not treated as an error; the video stays in the project.
  EXPECT_EQ(h.ok("video_get")["found"], false);
  const std::string long_one = video_test::sample("testsrc25_4s.mp4");
  const std::string text =
      "that video is 4.0 s long but the project's was 2.8 s — is it the same video? "
      "(force=true to use it anyway)";
  refused("video_relink", {{"path", long_one}}, text);
  // Only the boolean true forces a relink; the text "yes" gets the same refusal as no force at
  // all.
  refused("video_relink", {{"path", long_one}, {"force", "yes"}}, text);
  refused("video_relink", {{"path", video_test::missing_path()}}, "no file at " + video_test::missing_path());
  refused("video_relink", json::object(), "missing 'path'");
  EXPECT_EQ(h.ok("video_relink", {{"path", long_one}, {"force", true}}),
            json({{"path", long_one}, {"found", true}}));
  const json got = h.ok("video_get");
  EXPECT_EQ(got["start"], 4);
  // The length now comes from the new file, 4 s instead of 2.8 s, while the start and the hits
  // stay as the user set them.
  EXPECT_EQ(got["duration"], 4);
  EXPECT_EQ(got["hits"][0]["name"], "Door");
  EXPECT_EQ(got["found"], true);
  EXPECT_EQ(got["moved_to"], nullptr);

  // A folder name that is not UTF-8 is kept as JSON text can carry it.
  model::Project p = h.engine->project();
  video::VideoInfo info;
  // Gives the made-up file the length the project already has, so that the length check passes
  // without force.
  info.duration = p.video->duration;
  // Calls relink directly on a copy of the project, since the path does not need to exist for this
  // step; the file's facts come in through info.
  const auto moved = commands::video_cmd::relink(p, json::object(), "/films/take\xff.mp4", info);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(p.video->path, "/films/take\xEF\xBF\xBD.mp4");
  EXPECT_EQ(moved->dump(), json({{"path", p.video->path}, {"found", true}}).dump());
}

TEST_F(VideoCmd, CutsBecomeHitsOnce) {
  import("cuts.mp4", {{ "timecode_start", "01:00:00:00" }});
  const json found = h.ok("video_cuts");
  ASSERT_FALSE(found["cuts"].empty());
  EXPECT_EQ(found["added"], 0);
  // The cut is 2 s in. With the first frame labelled one hour, that reads 01:00:02:00, and with 2
  // s bars it falls on bar 2.
  EXPECT_EQ(found["cuts"][0], json({{"time", 2.0}, {"timecode", "01:00:02:00"}, {"bar", "bar 2"}}));
  const std::size_t before = h.undo_depth();
  const json applied = h.ok("video_cuts", {{"apply", true}});
  // No hits exist yet, so every cut found adds one.
  EXPECT_EQ(applied["added"], found["cuts"].size());
  EXPECT_EQ(h.ok("video_get")["hits"][0]["name"], "Cut 01:00:02:00");
  EXPECT_EQ(h.ok("video_cuts", {{"apply", true}})["added"], 0);
  // Two applies but one step: the second found a hit at every cut, so it added nothing and
  // recorded nothing.
  EXPECT_EQ(h.undo_depth(), before + 1);

  // A hit within 0.9 frame of a cut stands for it; one a whole frame away does not.
  model::Project p = h.engine->project();
  p.video->hits = {{"hit_a", "Mine", 2.0 + 0.5 / 25}};
  // Worked at 25 fps, where a frame is 0.04 s. The cut at 2.0 is half a frame from Mine and is
  // covered. The cut at 3.0 is a whole frame from Other, so it gets a hit. The cut at 3.02 is half
  // a frame from Other and is covered again, so one hit is added.
  std::vector<double> cuts = {2.0, 3.0, 3.0 + 0.5 / 25};
  p.video->hits.push_back({"hit_b", "Other", 3.0 + 1.0 / 25});
  auto added = commands::video_cmd::cut_hits(p, cuts);
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, 1u);
  EXPECT_EQ(p.video->hits[0].name, "Mine");
}

TEST_F(VideoCmd, ExportWritesTheMixUnderThePicture) {
  import("tone25.mp4");
  // The out folder does not exist yet, so the export has to create it. The spaces in the name also
  // test the quoting of paths.
  const fs::path out = tmp.path() / "out" / "Film - with video.mp4";
  const json done = h.ok("video_export", {{"path", out.string()}});
  EXPECT_EQ(done["path"], out.string());
  EXPECT_EQ(done["has_sound"], true);
  EXPECT_NEAR(done["duration"].get<double>(), 2.0, 0.05);
  EXPECT_EQ(done["picture"], "copied without re-encoding");
  // The mix covers just the span of the picture, 0 to 2 s.
  EXPECT_EQ(done["mix"]["range"], json::array({0.0, 2.0}));
  EXPECT_TRUE(done["mix"]["lufs"].is_number());
  // The mix is first written beside the output under this name and must be gone once the export is
  // done.
  EXPECT_FALSE(fs::exists(tmp.path() / "out" / "Film - with video.mix.wav"));
  const auto probed = ::video::probe(out.string());
  ASSERT_TRUE(probed) << probed.error();
  EXPECT_EQ(probed->fps, 25);
  EXPECT_EQ(probed->width, 64u);
  // The copy's sound is the mix: measured again it has the loudness export_mix gave.
  auto sound = media::decode(out);
  ASSERT_TRUE(sound) << sound.error();
  const auto& left = sound->channels[0];
  // With a single channel, left serves as both sides for the loudness measurement.
  const auto& right = sound->channels.size() > 1 ? sound->channels[1] : left;
  const double lufs = analysis::loudness(left, right, static_cast<float>(sound->sample_rate)).integrated_lufs;
  // The sound has been through AAC, which is lossy, so the loudness can only match closely and not
  // exactly.
  EXPECT_NEAR(lufs, done["mix"]["lufs"].get<double>(), 0.3);

  // The picture's packets are the file's own, byte for byte.
  const auto packets = [](const fs::path& file) {
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries packet=size,flags -of csv '" + file.string() +
        "'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256];
      while (fgets(line, sizeof line, pipe) != nullptr) text += line;
      pclose(pipe);
    }
    return text;
  };
  // Without this, two failed ffprobe runs would both give empty text and compare as equal.
  EXPECT_FALSE(packets(out).empty());
  EXPECT_EQ(packets(out), packets(video_test::sample("tone25.mp4")));

  refused("video_export", {{"path", (tmp.path() / "out.avi").string()}},
          "export with video writes .mp4, .m4v or .mov");
  refused("video_export", {{"path", (tmp.path() / "out.mp4").string()}, {"pcm", true}},
          "uncompressed sound needs a .mov file");
  // The refusal of pcm left no half-made mix beside the output.
  EXPECT_FALSE(fs::exists(tmp.path() / "out.mix.wav"));
  // The upper-case extension shows that the file type is recognised whatever its case.
  const fs::path mov = tmp.path() / "out.MOV";
  EXPECT_EQ(h.ok("video_export", {{"path", mov.string()}, {"pcm", true}})["has_sound"], true);
}

TEST_F(VideoCmd, ExportedSoundStartsWithTheFirstFrame) {
  // A program stream stamps its first picture after 0; the mix still starts with it.
  import("tone25.mp4");
  import("program_stream.mpg");
  // The mix has something to play because the first import's sound track stays in the project
  // after the second video replaces the picture.
  const fs::path out = tmp.path() / "program.mov";
  h.ok("video_export", {{"path", out.string()}});
  const auto start_of = [&](const char* stream) {
    // The csv option p=0 leaves out the section name, so the output begins with the bare number
    // that atof can read.
    const std::string command = std::string("ffprobe -v error -select_streams ") + stream +
                                " -show_entries stream=start_time -of csv=p=0 '" + out.string() + "'";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256];
      while (fgets(line, sizeof line, pipe) != nullptr) text += line;
      pclose(pipe);
    }
    return std::atof(text.c_str());
  };
  // The two starts are compared with each other and not with 0, since the requirement is only that
  // sound and picture begin together.
  EXPECT_NEAR(start_of("a:0"), start_of("v:0"), 0.03);
}

TEST_F(VideoCmd, ExportNeedsMusicAndTheFileAndKeepsTheOrientation) {
  import("testsrc2997.mp4");
  // This sample has no sound and the project has no other track, so the export is refused before
  // any file is written.
  refused("video_export", json::object(),
          "there is nothing to mix yet — add music before exporting with the video");
  // The first video's sound track stays when a portrait video replaces it.
  import("tone25.mp4");
  // A copy is used because the test deletes the file afterwards to reach the missing-file error.
  const fs::path turned = tmp.path() / "turned.mp4";
  fs::copy_file(video_test::sample("left_red_90.mp4"), turned);
  import_path(turned.string());
  const fs::path out = tmp.path() / "turned - with video.m4v";
  h.ok("video_export", {{"path", out.string()}});
  const auto probed = ::video::probe(out.string());
  ASSERT_TRUE(probed) << probed.error();
  EXPECT_EQ(probed->rotation, ::video::probe(turned.string())->rotation);
  // Guards the comparison above, which would also hold if both files reported no rotation.
  EXPECT_NE(probed->rotation, 0);
  fs::remove(turned);
  refused("video_export", json::object(),
          "the video file is missing (" + turned.string() + ") — relink it with video_relink");
}

}  // namespace
