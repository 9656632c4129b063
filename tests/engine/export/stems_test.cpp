/*
 * Checks stem export at two levels, both against the eight-track project that routed() builds. The
 * StemProject tests call the planning functions directly and look at the reduced project made for
 * one stem: which tracks stay, where their outputs lead and what is muted. The StemChoice tests
 * load the same project and a tone into an engine, run the export_stems command and compare its
 * answer: files, skipped tracks with reasons, and the note on whether the stems add up. The tests
 * address tracks by their position in routed(), so its order is part of the expectations.
 */
#include "engine/export/stems.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"
#include "engine/util/utf8.h"
#include "tests/engine/export/tools.h"
#include "tests/support/small_disk.h"

namespace {

using nlohmann::json;

// Every clip made here plays the asset "ast_tone", which StemChoice::SetUp registers with the
// engine; the StemProject tests never render, so they need no audio behind it.
model::Track track(const char* id, const char* name, model::TrackKind kind, const char* output, bool clip) {
  model::Track t = model::Track::new_(kind, name, 0);
  t.id = id;
  t.output = output;
  if (clip) t.clips.push_back(model::Clip::audio("c", "ast_tone", 0.0, 1.0));
  return t;
}

// Leaves the plugin's kind at the model's default; DynamicBuses sets it to external by hand where
// it needs a hosted plugin.
model::Plugin builtin(const char* id, const char* type) {
  model::Plugin p;
  p.id = id;
  p.type = type;
  p.name = type;
  return p;
}

// Vox sends to the reverb bus, Gtr plays through the group bus (which compresses), Bass is
// ducked by Kick, a click track and a track on the monitor output.
model::Project routed() {
  model::Project p = model::Project::new_("Song", 48000.0);
  model::Track vox = track("trk_vox", "Vox", model::TrackKind::audio, "master", true);
  vox.sends.push_back({"trk_rev", -6.0});
  model::Track gtr = track("trk_gtr", "Gtr", model::TrackKind::audio, "trk_grp", true);
  model::Track bass = track("trk_bass", "Bass", model::TrackKind::audio, "master", true);
  model::Plugin duck = builtin("fx_duck", "compressor");
  // This key is what makes Kick appear in the stem project of Bass, although Kick's own sound does
  // not belong in that stem.
  duck.sidechain = model::SideKey{"trk_kick", false};
  bass.chain.push_back(duck);
  model::Track kick = track("trk_kick", "Kick", model::TrackKind::audio, "master", true);
  model::Track click = track("trk_click", "Click", model::TrackKind::instrument, "master", false);
  click.instrument = builtin("fx_click", "click");
  model::Track cue = track("trk_cue", "Cue", model::TrackKind::audio, "monitor", true);
  model::Track grp = track("trk_grp", "Group", model::TrackKind::bus, "master", false);
  grp.chain.push_back(builtin("fx_glue", "compressor"));
  model::Track rev = track("trk_rev", "Reverb", model::TrackKind::bus, "master", false);
  // The order is relied on throughout: tests index p.tracks by it (1 is Gtr, 5 is Cue, 6 is Group,
  // 7 is Reverb), and file numbers are the index plus one, so Group at 6 is written as "07
  // Group.wav". Add new tracks at the end, or renumber the expectations.
  p.tracks = {vox, gtr, bass, kick, click, cue, grp, rev};
  return p;
}

// Keeps project order, so comparing the result checks the order of the tracks as well as which
// ones are there.
std::vector<std::string> ids(const model::Project& p) {
  std::vector<std::string> out;
  for (const auto& t : p.tracks) out.push_back(t.id);
  return out;
}

TEST(StemProject, EachKindKeepsWhatItsStemHolds) {
  // The number that opens each choice below is the track's index in routed(), and has to agree
  // with the id beside it.
  const model::Project p = routed();
  // Direct: the track alone, without its sends.
  const model::Project direct = export_::stem_project(p, {0, "trk_vox", export_::StemKind::Direct, false});
  EXPECT_EQ(ids(direct), (std::vector<std::string>{"trk_vox"}));
  EXPECT_TRUE(direct.tracks[0].sends.empty());

  // Bus: a track that only sends to it reaches it by its send alone; the sink is muted.
  const model::Project bus = export_::stem_project(p, {7, "trk_rev", export_::StemKind::Bus, false});
  ASSERT_EQ(bus.tracks.size(), 3u);
  EXPECT_EQ(bus.tracks[0].id, "trk_vox");
  EXPECT_EQ(bus.tracks[1].id, "trk_rev");
  const model::Track& sink = bus.tracks[2];
  EXPECT_EQ(sink.name, "sink");
  EXPECT_TRUE(sink.mute);
  // Vox's dry signal goes into the muted sink instead of the master, while its send still feeds
  // Reverb, so the stem holds the reverb's sound only.
  EXPECT_EQ(bus.tracks[0].output, sink.id);
  ASSERT_EQ(bus.tracks[0].sends.size(), 1u);

  // Track: the track, every bus, and the key track brought in unheard.
  const model::Project keyed = export_::stem_project(p, {2, "trk_bass", export_::StemKind::Track, false});
  ASSERT_EQ(keyed.tracks.size(), 5u);
  // The sink's id is read back from the result because the test does not fix it; the other four
  // ids and their order are fixed.
  EXPECT_EQ(ids(keyed),
            (std::vector<std::string>{"trk_bass", "trk_kick", "trk_grp", "trk_rev", keyed.tracks[4].id}));
  EXPECT_EQ(keyed.tracks[1].output, keyed.tracks[4].id);  // the kick plays into the sink
  EXPECT_TRUE(keyed.tracks[4].mute);

  // A named stem sounds even when muted; a monitor-only output goes to the master.
  model::Project muted = p;
  muted.tracks[5].mute = true;
  const model::Project cue = export_::stem_project(muted, {5, "trk_cue", export_::StemKind::Track, true});
  EXPECT_FALSE(cue.track("trk_cue")->mute);
  EXPECT_EQ(cue.track("trk_cue")->output, "master");
}

TEST(StemProject, DynamicBuses) {
  model::Project p = routed();
  EXPECT_EQ(export_::buses_with_dynamics(p), (std::vector<std::string>{"Group"}));
  // Index 6 is Group, whose only device is the compressor; bypassed, it no longer makes the bus
  // count as dynamic.
  p.tracks[6].chain[0].bypass = true;
  EXPECT_TRUE(export_::buses_with_dynamics(p).empty());
  // A hosted plugin makes its bus count even though its type says nothing about dynamics. With
  // Group's compressor switched on again, both buses are listed in project order.
  model::Plugin hosted = builtin("fx_ext", "vst3:Anything");
  hosted.kind = model::PluginKind::external;
  p.tracks[7].chain.push_back(hosted);
  p.tracks[6].chain[0].bypass = false;
  EXPECT_EQ(export_::buses_with_dynamics(p), (std::vector<std::string>{"Group", "Reverb"}));
  EXPECT_FALSE(export_::is_dynamic_bus(p.tracks[2]));  // a compressor on a track is no bus
}

// Googletest builds a new fixture object for each test, so each gets its own engine and scratch
// folder, and a change to the project in one test cannot reach another.
class StemChoice : public export_test::Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    auto tone = std::make_shared<graph::AudioSource>();
    // Two channels of 48000 samples at a constant 0.25, which is one second at the engine's rate
    // of 48000.
    tone->channels.assign(2, std::vector<float>(48000, 0.25f));
    engine_->put_audio("ast_tone", tone);
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // project.
    ASSERT_TRUE(commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
                  s.project = routed();
                  return json::object();
                }).ok());
  }
  // Overwrites any "dir" and "tail" in the arguments, and counts a refused export as a test
  // failure. Tests that expect an error or need another folder call the command themselves.
  json stems(json args) {
    args["dir"] = dir_.string();
    args["tail"] = "none";
    auto r = engine_->command("export_stems", std::move(args));
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : json();
  }
  static std::vector<std::string> files(const json& r) {
    std::vector<std::string> out;
    for (const auto& f : r["files"])
      out.push_back(f["file"].get<std::string>() + " / " + f["kind"].get<std::string>());
    return out;
  }
  std::shared_ptr<engine::Engine> engine_ = setup::new_engine(48000);
};

TEST_F(StemChoice, SplitByTracksAndByBuses) {
  const std::string track = "track with its bus and sends";
  const std::string direct = "track, direct to master (sends are in the bus stems)";
  // The comparison covers order too: Click comes before Cue, as in the project.
  const json skipped = json::array(
      {{{"track", "Click"}, {"why", "click track (pass click: true to export it as a stem)"}},
       {{"track", "Cue"}, {"why", "monitor-only output (name it in `tracks` to export it anyway)"}}});

  const json by_tracks = stems(json::object());
  EXPECT_EQ(files(by_tracks), (std::vector<std::string>{"01 Vox.wav / " + track, "02 Gtr.wav / " + track,
                                                        "03 Bass.wav / " + track, "04 Kick.wav / " + track}));
  EXPECT_EQ(by_tracks["skipped"], skipped);
  EXPECT_EQ(by_tracks["sum"]["sums_to_mix"], false);
  EXPECT_EQ(
      by_tracks["sum"]["note"],
      "Group carries dynamics or saturation, which reacts to each stem on its own — use stems \"buses\" "
      "for a set that adds up exactly");

  const json by_buses = stems({{"stems", "buses"}});
  // Gtr gets no file because it plays through Group and is already in that stem. Numbers follow
  // the project rather than the list, so 02, 05 and 06 are simply absent. The names match the
  // earlier export's although both went into the same folder.
  EXPECT_EQ(files(by_buses), (std::vector<std::string>{"01 Vox.wav / " + direct, "03 Bass.wav / " + direct,
                                                       "04 Kick.wav / " + direct, "07 Group.wav / bus",
                                                       "08 Reverb.wav / bus"}));
  EXPECT_EQ(by_buses["skipped"], skipped);
  EXPECT_EQ(by_buses["sum"]["sums_to_mix"], true);
  EXPECT_EQ(by_buses["sum"]["note"],
            "summed at unity these stems rebuild the mix before the master chain (export_mix master=false)");

  const json with_click = stems({{"click", true}, {"prefix", "Take"}});
  // Index 4 is the fifth file, after Vox, Gtr, Bass and Kick; its number 05 again comes from
  // Click's place in the project.
  EXPECT_EQ(with_click["files"][4]["file"], "Take 05 Click.wav");

  const json mastered = stems({{"master", true}});
  // Group's compressor is still active here, but the note about the master chain takes the place
  // of the one about dynamics.
  EXPECT_EQ(mastered["sum"]["note"],
            "the stems went through the master chain separately, so they do not add up to the mastered mix");
}

TEST_F(StemChoice, SoloLeavesOthersOutButNotBuses) {
  ASSERT_TRUE(commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
                s.project.tracks[1].solo = true;  // Gtr
                return json::object();
              }).ok());
  const json r = stems({{"stems", "buses"}});
  // The reverb is fed only by the unheard vocal: still a bus with content, rendered silent.
  EXPECT_EQ(files(r), (std::vector<std::string>{"07 Group.wav / bus", "08 Reverb.wav / bus"}));
  // Tracks silenced by another's solo are reported with the same reason as muted ones. Picking by
  // that text leaves Click and Cue out of the comparison.
  std::vector<std::string> muted;
  for (const auto& s : r["skipped"])
    if (s["why"] == "muted (name it in `tracks` to export it anyway)") muted.push_back(s["track"]);
  EXPECT_EQ(muted, (std::vector<std::string>{"Vox", "Bass", "Kick"}));
}

// Stems onto a full disk: the system's reason, and neither files nor the folder made for them.
TEST_F(StemChoice, AFullDiskLeavesNoStemsFolder) {
  test_support::SmallDisk disk(256 * 1024);  // less than one stem
  if (!disk.mounted()) GTEST_SKIP() << "a small disk needs root to mount";
  // Neither "bounces" nor "Stems" exists beforehand, so the empty disk checked at the end means
  // both levels were removed again, not just the inner one.
  const auto folder = disk.path() / "bounces" / "Stems";
  auto r = engine_->command("export_stems", {{"dir", folder.string()}, {"tail", "none"}});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("No space left on device"), std::string::npos) << r.error();
  EXPECT_TRUE(std::filesystem::is_empty(disk.path()));
}

// A project kept in a folder whose name is not UTF-8: the answer names the stems folder in
// text that can be sent (the bad byte replaced).
TEST_F(StemChoice, AFolderNameThatIsNotUtf8IsAnsweredAsText) {
  const std::string folder = (dir_ / "Song \xff").string();
  ASSERT_TRUE(commands::edit(*engine_, [&](engine::EngineState& s) -> commands::CmdResult {
                s.project.path = folder;
                return json::object();
              }).ok());
  // No "dir" is passed, so the export falls back to bounces/Stems under the project's path, which
  // carries the bad byte into the answer.
  auto r = engine_->command("export_stems", {{"tail", "none"}, {"tracks", json::array({"trk_vox"})}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["dir"], util::mended_utf8(folder + "/bounces/Stems"));
  // With its default settings dump() throws on a string that is not valid UTF-8, so this would
  // fail if the raw folder name were in the answer.
  EXPECT_NO_THROW((void)r.value().dump());
}

TEST_F(StemChoice, NothingToExport) {
  ASSERT_TRUE(commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
                // Buses are muted along with the tracks, so no kind of stem has anything left to
                // hold.
                for (auto& t : s.project.tracks) t.mute = true;
                return json::object();
              }).ok());
  auto r = engine_->command("export_stems", {{"dir", dir_.string()}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "there is nothing to export as stems (no audible tracks with clips)");
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
