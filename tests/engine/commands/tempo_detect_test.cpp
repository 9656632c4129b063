// Listening for the beat through the engine: sources and labels, the detection report, its
// errors; laying the grid over the playing (tempo_map_from_audio) and conforming to one steady
// tempo (tempo_conform), with the clip renders of the time-stretch engine stood in by a test
// engine that records what it was asked.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/crossfade_cmd.h"
#include "engine/commands/tempo_cmds.h"
#include "engine/graph/audio_source.h"
#include "engine/model/project.h"
#include "engine/tempo/stretch_seam.h"
#include "engine/tempo/tempo_record.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using cmdtest::json;
using test_support::k_rate;

graph::AudioPtr stereo(const std::vector<float>& mono) {
  auto a = std::make_shared<graph::AudioSource>();
  a->sample_rate = k_rate;
  a->channels = {mono, mono};
  return a;
}

// A drum track "Drums" (clip "clip_drums": clicks at `bpm` from 0.5 s, 12 s), a second clip
// "clip_late" on it at 20 s, and an empty audio track "Empty".
struct Detect : ::testing::Test {
  cmdtest::Harness h;
  void SetUp() override { build(120); }
  // A new engine built the same way whose stretch engine is `seam`.
  void use_stretch(const tempo::StretchSeam& seam) {
    // Takes over the services of the present engine and swaps only the stretch part. The new
    // engine starts without the project, so it is built again; call this before a test makes its
    // own edits, since they go with the old engine.
    engine::EngineServices services = h.engine->services();
    services.stretch = seam;
    h.engine = engine::Engine::create(k_rate, false, std::move(services));
    build(120);
  }
  void build(double bpm) {
    // The audio is registered before the edit that adds the clips, under the same id the clips
    // refer to. Both clips share this one asset.
    h.engine->put_audio("ast_drums", stereo(test_signals::click_train(bpm, k_rate, 12.0, 0.5)));
    ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                   model::Track t = model::Track::new_(model::TrackKind::audio, "Drums", 0);
                   t.id = "trk_drums";
                   // One clip value serves twice: push_back stores a copy, so changing id and
                   // start afterwards only affects the second. They cover 0 to 12 s and 20 to 32
                   // s, which puts the end of the project at 32 s.
                   model::Clip c = model::Clip::audio("drums", "ast_drums", 0.0, 12.0);
                   c.id = "clip_drums";
                   t.clips.push_back(c);
                   c.id = "clip_late";
                   c.start = 20.0;
                   t.clips.push_back(c);
                   p.tracks.push_back(std::move(t));
                   // Drums is track 0 and Empty is track 1, so a track added by a test lands at
                   // index 2.
                   model::Track e = model::Track::new_(model::TrackKind::audio, "Empty", 1);
                   e.id = "trk_empty";
                   p.tracks.push_back(std::move(e));
                   return json::object();
                 }).ok());
  }
};

TEST_F(Detect, SourcesLabelsAndTheReport) {
  // The labels show how the source is chosen. The 7 among the clip ids is passed over, leaving two
  // clips; an empty clips list gives way to source; "MASTER" and "Mix" both mean the full mix; and
  // "drums" finds the track 'Drums' whatever the case. For the mix and the track, end 12 stops the
  // listening where the first clip ends, ahead of the gap up to 20 s.
  struct Case {
    json args;
    std::string label;
  } cases[] = {
      {{{"source", "clip_drums"}}, "clip clip_drums"},
      {{{"clip", "clip_drums"}}, "clip clip_drums"},
      {{{"clips", {"clip_drums", 7, "clip_late"}}}, "2 clips"},
      {{{"clips", json::array()}, {"source", "MASTER"}, {"end", 12}}, "the full mix"},
      {{{"source", "Mix"}, {"end", 12}}, "the full mix"},
      {{{"track", "drums"}, {"end", 12}}, "track 'Drums'"},
  };
  const std::size_t depth = h.undo_depth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json r = h.ok("tempo_detect", c.args);
    EXPECT_EQ(r["source"], c.label);
    EXPECT_NEAR(r["bpm"].get<double>(), 120.0, 1.0);
    EXPECT_EQ(r["time_sig"], json({4, 4}));
    EXPECT_EQ(r["beats_per_bar"], 4);
    EXPECT_NEAR(r["first_beat"].get<double>(), 0.5, 0.02);
    // The report counts all beats but lists at most 256 of their times, so the two sizes agree
    // only up to that limit.
    EXPECT_EQ(r["beat_times"].size(), std::min<std::size_t>(r["beats"].get<std::size_t>(), 256));
    EXPECT_TRUE(r["if_wrong"].get<std::string>().starts_with("half time would be "));
  }
  EXPECT_EQ(h.undo_depth(), depth);  // listening changes nothing

  // 6/8 counts dotted quarters, two per bar; the bpm stays in quarter notes.
  const json six = h.ok("tempo_detect", {{"source", "clip_drums"}, {"time_sig", "6/8"}, {"bpm_hint", 180}});
  // The hint is in quarter notes too: 120 clicks a minute heard as dotted quarters make 120 * 1.5
  // = 180 quarter notes.
  EXPECT_EQ(six["beats_per_bar"], 2);
  EXPECT_EQ(six["time_sig"], json({6, 8}));
}

TEST_F(Detect, ErrorsInTheOrderTheyAreMet) {
  // Each case gets past the checks of the ones it builds on. 'Empty' is found as a track before it
  // is refused for having nothing on it; start 10 leaves only 2 s of the 12 s clip, under the
  // four-second minimum; and the end of 1e9 is refused as given, not cut back to the end of the
  // clip.
  struct Case {
    json args;
    std::string want;
  } cases[] = {
      {json::object(),
       "say what to listen to: source = \"master\", a track, or a clip id (or clips = [ids])"},
      {{{"source", "mixer"}},
       "no track 'mixer'. Tracks: Drums (trk_drums), Empty (trk_empty). Or use \"master\" or a clip id."},
      {{{"source", "Empty"}}, "track 'Empty' has nothing on it"},
      {{{"clips", {"clip_none"}}}, "no clip 'clip_none'"},
      {{{"source", "clip_drums"}, {"start", 10}}, "need at least four seconds of audio to find a beat"},
      {{{"source", "clip_drums"}, {"end", -1}}, "need at least four seconds of audio to find a beat"},
      {{{"source", "clip_drums"}, {"end", 1e9}},
       "the render would reach 1000000000 s into the song, past the end of the timeline: renders stay within "
       "its first 24 hours (86,400 s)"},
      {{{"source", "clip_drums"}, {"time_sig", "4/3"}}, "time signature must look like [3,4] or \"6/8\""},
  };
  for (const Case& c : cases) EXPECT_EQ(h.err("tempo_detect", c.args), c.want) << c.args.dump();
  // With no tracks at all, a ten-second range does not help: the empty project is what gets
  // reported.
  cmdtest::Harness empty;
  EXPECT_EQ(empty.err("tempo_detect", {{"source", "master"}, {"start", 0}, {"end", 10}}),
            "the project is empty");
  // The silent clip lasts 6 s, above the four-second minimum, so it passes the length check and
  // the refusal comes from the search for a beat.
  empty.engine->put_audio("ast_quiet", stereo(std::vector<float>(6 * 48000, 0.0f)));
  ASSERT_TRUE(empty
                  .edit([](model::Project& p) -> commands::CmdResult {
                    model::Track t = model::Track::new_(model::TrackKind::audio, "Q", 0);
                    model::Clip c = model::Clip::audio("q", "ast_quiet", 0.0, 6.0);
                    c.id = "clip_q";
                    t.clips.push_back(c);
                    p.tracks.push_back(std::move(t));
                    return json::object();
                  })
                  .ok());
  EXPECT_EQ(
      empty.err("tempo_detect", {{"source", "clip_q"}}),
      "could not find a steady beat in that audio — try the drum track as the source, or give bpm_hint");
}

// Stands in for the stretch engine: the clip takes the wanted state and its length, and the
// report says so.
tempo::StretchSeam fake_stretch() {
  tempo::StretchSeam s;
  // A clip that already has a stretch state reports that one; otherwise a state is made that plays
  // the clip's own stretch of the asset unchanged. For a clip with offset 0 and length 12 both
  // lengths are 12 and the range is 0 to 12, counted in seconds of the source asset.
  s.source = [](engine::EngineState&, const model::Clip& c) -> util::Result<tempo::ClipSource> {
    tempo::ClipSource out;
    if (c.stretch) {
      out.state = *c.stretch;
    } else {
      out.state.source_asset = out.state.rendered_asset = *c.asset;
      out.state.source_offset = c.offset;
      out.state.source_length = out.state.length = c.length;
    }
    out.range = {out.state.source_offset, out.state.source_offset + out.state.source_length};
    return out;
  };
  // Finds the clip by id in the state it is handed and changes it in place. The start is left
  // alone, so the moves checked in the tests, such as 20 s to 40 s, are the command's own work.
  s.apply = [](engine::EngineState& st, std::string_view id, const stretch::StretchState& wanted,
               std::pair<double, double>) -> commands::CmdResult {
    for (auto& t : st.project.tracks) {
      for (auto& c : t.clips) {
        if (c.id != id) continue;
        c.stretch = wanted;
        c.stretch->rendered_asset = "ast_r";
        c.asset = "ast_r";
        // The rendered asset holds just the clip's own material, so playing starts at its
        // beginning whatever the offset into the source was.
        c.offset = 0;
        c.length = wanted.length;
        return json{{"clip", c.id}, {"stretched", true}, {"warp_markers", wanted.markers.size()}};
      }
    }
    // Reached only when no clip on any track has the id.
    return util::fail("gone");
  };
  // Gives the job's name back as the rendered asset, which lets TakeGroupsConformTakeByTake read
  // "Take 1 conformed" from the take and so see which job was asked for. The mode is fixed to
  // rhythmic whatever the job wanted.
  s.render = [](engine::EngineState&, const tempo::TakeRender& job) -> util::Result<tempo::TakeRendered> {
    return tempo::TakeRendered{job.name, stretch::Mode::rhythmic};
  };
  return s;
}

TEST_F(Detect, GridOverThePlayingMovesOnlyWhatFollowsTheTempo) {
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Track k = model::Track::new_(model::TrackKind::instrument, "Keys", 2);
                 k.clips.push_back(model::Clip::midi("m", {}, 4.0, 2.0));
                 p.tracks.push_back(std::move(k));
                 // Set directly on the project, not through a tempo command, so the clip keeps its
                 // 4 s and simply lies on another beat: 4 * 100 / 60 = 6.67.
                 p.bpm = 100;
                 return json::object();
               }).ok());
  const std::string before = h.text();
  // The first click is at 0.5 s, which is one beat at 120 bpm. Naming it as the first downbeat
  // leaves exactly that beat before it, hence the 1/4 signature expected at the start.
  const json r = h.ok("tempo_map_from_audio",
                      {{"source", "clip_drums"}, {"resolution", "bar"}, {"first_downbeat", 0.5}});
  EXPECT_EQ(r["audio"], "unchanged — only the grid moved");
  EXPECT_GE(r["tempo_points"].get<int>(), 1);
  EXPECT_EQ(r["source"], "clip clip_drums");
  const model::Project p = h.engine->project();
  EXPECT_NEAR(p.bpm, 120.0, 2.0);
  EXPECT_EQ(p.time_sig, (tempo::Sig{1, 4}));          // one beat of pickup before the first downbeat
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[0].start, 0.0);  // the analysed audio stays
  // The MIDI clip kept its beat: beat 6.67 at 100 bpm, now that beat on the new grid.
  const tempo::TempoMap now = tempo::map_of(p);
  // Checks the beat and not the seconds, because the new start depends on the detected tempo,
  // which is only known to within 2 bpm.
  EXPECT_NEAR(now.sec_to_beat(p.tracks[2].clips[0].start), 4.0 * 100 / 60, 1e-6);
  h.ok("undo");
  EXPECT_EQ(h.text(), before);
}

TEST_F(Detect, ConformToOneSteadyTempo) {
  // The mode is lowered before it is looked up, so 'Warp' comes back as 'warp'. An empty clips
  // list or a null source counts as naming nothing to listen to, which is a different answer from
  // the one the call without arguments gets at the end of this test.
  struct Case {
    json args;
    std::string want;
  } errors[] = {
      {{{"bpm", 401}}, "bpm must be 20–400"},
      {{{"bpm", 90}, {"mode", "Warp"}}, "unknown stretch mode 'warp' — use auto, poly, rhythmic or mono"},
      {{{"clips", json::array()}},
       "say what to listen to: source = \"master\", a track, or a clip id (or clips = [ids])"},
      {{{"source", nullptr}},
       "say what to listen to: source = \"master\", a track, or a clip id (or clips = [ids])"},
  };
  const std::string before = h.text();
  for (const Case& c : errors) EXPECT_EQ(h.err("tempo_conform", c.args), c.want) << c.args.dump();
  EXPECT_EQ(h.text(), before);

  // Without the stretch engine every audio clip is reported skipped and stays.
  use_stretch({});
  // Taken again because use_stretch replaced the engine and its project; the text in `before`
  // belongs to the earlier one.
  const std::string built = h.text();
  json r = h.ok("tempo_conform", {{"bpm", 60}, {"mode", "auto"}});
  EXPECT_EQ(r["bpm"], 60.0);
  EXPECT_EQ(r["audio_clips_stretched"], 0);
  ASSERT_EQ(r["clips"].size(), 2u);
  EXPECT_EQ(r["clips"][0]["skipped"], "time stretch is not available in this build");
  EXPECT_EQ(r["was"], json({{"bpm_at_start", 120.0}, {"tempo_points", 1}}));
  // Skipping the clips does not cancel the command: the tempo still went to 60, so there is a step
  // to undo.
  h.ok("undo");
  EXPECT_EQ(h.text(), built);

  // With it: every clip is rendered from the old tempo to the new one and moved.
  use_stretch(fake_stretch());
  const std::string faked = h.text();
  // "drums" is accepted although the error text above does not list it, and it ends up as the
  // rhythmic mode, as the check on the second clip shows.
  r = h.ok("tempo_conform", {{"bpm", 60}, {"mode", "drums"}});
  EXPECT_EQ(r["audio_clips_stretched"], 2);
  // Going from 120 to 60 bpm doubles every time: the last clip, from 20 to 32 s, now runs from 40
  // to 64 s, and its end is the length reported.
  EXPECT_EQ(r["length_s"], 64.0);
  const model::Project p = h.engine->project();
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[1].start, 40.0);
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[1].length, 24.0);
  EXPECT_EQ(p.tracks[0].clips[1].stretch->mode, stretch::Mode::rhythmic);
  h.ok("undo");
  EXPECT_EQ(h.text(), faked);

  // Listening to the clips: the steady tempo is the playing's own, to 0.1 bpm.
  r = h.ok("tempo_conform", {{"source", "clip_drums"}});
  EXPECT_NEAR(r["bpm"].get<double>(), 120.0, 1.0);
  EXPECT_TRUE(r["was"].contains("grid_fit_ms"));

  cmdtest::Harness empty;
  // A given bpm needs no listening, so an empty project conforms with nothing to do. Without bpm
  // the tempo has to come from the audio, and then the empty project is an error.
  r = empty.ok("tempo_conform", {{"bpm", 90}});
  EXPECT_EQ(r["clips"], json::array());
  EXPECT_EQ(r["length_s"], 0.0);
  EXPECT_EQ(empty.err("tempo_conform"), "the project is empty");
}

TEST_F(Detect, TempoEditsConformClipsThatFollowTheTempo) {
  use_stretch(fake_stretch());
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Clip& c = p.tracks[0].clips[0];
                 c.start = 4;  // beat 8 at 120 bpm
                 c.length = 4;
                 stretch::StretchState s;
                 s.source_asset = s.rendered_asset = "ast_drums";
                 s.source_length = s.length = 4;
                 // This flag ties the clip to tempo edits. The second clip on the track has no
                 // stretch state and serves as the contrast.
                 s.follow_tempo = true;
                 s.markers = {{0.001, 0.001}, {1.0, 1.0}, {2.5, 2.5}, {3.999, 3.999}};
                 c.stretch = s;
                 automation::Lane lane;
                 lane.param = "volume";
                 // One point for each case at 240 bpm, when the clip goes from 4–8 s to 2–4 s: 2.2
                 // lies outside the old span but inside the new one, 5 lies inside the old span,
                 // and 10 lies outside both.
                 lane.points = {{2.2, -3}, {5, -6}, {10, -9}};
                 p.tracks[0].automation.lanes.push_back(lane);
                 return json::object();
               }).ok());
  h.ok("tempo_set", {{"bpm", 240}});
  model::Project p = h.engine->project();
  const model::Clip& c = p.tracks[0].clips[0];
  EXPECT_DOUBLE_EQ(c.start, 2.0);
  EXPECT_DOUBLE_EQ(c.length, 2.0);
  ASSERT_EQ(c.stretch->markers.size(), 2u);  // the two at the very ends are dropped
  // A marker keeps its place in the source and only its place in the clip is scaled: at twice the
  // tempo 1.0 goes to 0.5 and 2.5 to 1.25.
  EXPECT_DOUBLE_EQ(c.stretch->markers[0].src, 1.0);
  EXPECT_DOUBLE_EQ(c.stretch->markers[0].dst, 0.5);
  EXPECT_DOUBLE_EQ(c.stretch->markers[1].dst, 1.25);
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[1].start, 20.0);  // no stretch state, no follow: stays
  // Automation inside the conformed clip moves with it and replaces what lay in its new span.
  const auto& pts = p.tracks[0].automation.lanes[0].points;
  ASSERT_EQ(pts.size(), 2u);
  // The point at 5 was 1 s into the clip, so it is now half a second after the new start: 2 + 0.5
  // = 2.5. The one at 2.2 is gone because the moved automation takes over that span.
  EXPECT_DOUBLE_EQ(pts[0].t, 2.5);
  EXPECT_DOUBLE_EQ(pts[0].v, -6);
  EXPECT_DOUBLE_EQ(pts[1].t, 10);
  // Puts the clip back at 4 s and the tempo at 120, which the beat count of the ramp below relies
  // on.
  h.ok("undo");

  // A ramp over the clip's span anchors it every half beat.
  h.ok("tempo_set", {{"points", {{{"qn", 0}, {"bpm", 120}, {"ramp", true}}, {{"qn", 32}, {"bpm", 60}}}}});
  p = h.engine->project();
  // The clip covers beats 8 to 16, so half-beat steps make 16 spans with 15 anchors strictly
  // between the ends. The check leaves room for more.
  EXPECT_GE(p.tracks[0].clips[0].stretch->markers.size(), 15u);
}

TEST_F(Detect, TakeGroupsConformTakeByTake) {
  use_stretch(fake_stretch());
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Clip& c = p.tracks[0].clips[0];
                 c.start = 4;
                 c.length = 4;
                 takes::TakeGroup g;
                 g.takes.push_back(takes::Take{"tk1", "Take 1", {}, 0, "ast_drums", 0, 4, 0});
                 // A take without an asset has nothing to render, yet its start and length must
                 // still scale with the group, here from 1 and 2 to 2 and 4.
                 g.takes.push_back(takes::Take{"tk2", "Take 2", {}, 0, std::nullopt, 1, 2, 0});
                 // The comp plays the first take from 0 to 2 and the second from 2 to 4. These
                 // borders are in seconds within the clip and double too, so the second segment
                 // later starts at 4.
                 g.comp = {{0, 2, 0, 0}, {2, 4, 1, 0}};
                 g.length = 4;
                 c.takes = g;
                 return json::object();
               }).ok());
  const json r = h.ok("tempo_conform", {{"bpm", 60}});
  const json& report = r["clips"][0];
  // Compared as a whole, so an extra field would fail as well. The rhythmic mode is the one the
  // test engine's render returned; the command itself was given none.
  EXPECT_EQ(report, json({{"clip", "clip_drums"},
                          {"take_group", true},
                          {"takes", 2},
                          {"mode", "rhythmic"},
                          {"length", 8.0}}));
  const model::Project p = h.engine->project();
  const model::Clip& c = p.tracks[0].clips[0];
  EXPECT_DOUBLE_EQ(c.start, 8);
  EXPECT_DOUBLE_EQ(c.length, 8);
  ASSERT_TRUE(c.takes);
  EXPECT_EQ(c.takes->takes[0].asset, "Take 1 conformed");
  EXPECT_FALSE(c.takes->takes[1].asset.has_value());
  EXPECT_DOUBLE_EQ(c.takes->takes[1].start, 2);
  EXPECT_DOUBLE_EQ(c.takes->takes[1].length, 4);
  EXPECT_DOUBLE_EQ(c.takes->comp[1].start, 4);
  EXPECT_DOUBLE_EQ(c.takes->length, 8);
}

TEST_F(Detect, StretchCommandsFollowTheTempoCommands) {
  const commands::CommandList list = commands::tempo_cmds::command_list();
  const auto at = [&](std::string_view name) {
    return std::find_if(list.begin(), list.end(),
                        [&](const commands::Command& c) { return c.spec.name == name; });
  };
  // Must hold before the distance is taken, so that clip_stretch is a real entry. If tempo_conform
  // were absent, its iterator would be the end and the distance negative, which fails the check
  // for 1.
  ASSERT_NE(at("clip_stretch"), list.end());
  EXPECT_EQ(at("clip_stretch") - at("tempo_conform"), 1);  // listed after the tempo commands
  EXPECT_EQ(list.back().spec.name, "clip_warp_transients");
  // The stretch module answers them, with its own errors.
  const std::string e = h.err("clip_stretch", {{"ratio", 2}});
  EXPECT_EQ(e.find("unknown command"), std::string::npos) << e;
}

TEST_F(Detect, BaseTempoOfTheProjectMovesMidi) {
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::Track k = model::Track::new_(model::TrackKind::instrument, "Keys", 2);
                 k.clips.push_back(model::Clip::midi("m", {}, 4.0, 2.0));
                 p.tracks.push_back(std::move(k));
                 return json::object();
               }).ok());
  // Setting bpm through project_set has to move material just as tempo_set does: the MIDI clip on
  // beat 8 goes from 4 s to 8 s, at one second per beat.
  h.ok("project_set", {{"bpm", 60}});
  const model::Project p = h.engine->project();
  EXPECT_DOUBLE_EQ(p.tracks[2].clips[0].start, 8.0);
  EXPECT_DOUBLE_EQ(p.tracks[0].clips[0].start, 0.0);
}

}  // namespace
