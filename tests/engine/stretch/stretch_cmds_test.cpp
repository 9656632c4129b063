// clip_stretch, clip_pitch, clip_warp_set and clip_warp_get through Engine::command: the
// rendered audio as the engine plays it, the reports, the errors, undo and render reuse.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/analysis/transients.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/stretch_road.h"
#include "engine/engine/engine.h"
#include "tests/engine/stretch/measure.h"
#include "tests/engine/stretch/stretch_fixture.h"
#include "tests/support/signals.h"
#include "tests/support/temp_dir.h"

namespace {

using nlohmann::json;
using stretch_test::k_rate;
using stretch_test::StretchCmds;

// The three ratios run on one clip with no reset between them, and each counts from the 2 s
// source, not from the length the clip has by then: 2.0 after 0.5 must give 4 s, where compounding
// would give 2 s. That is why original_asset must still be ast_tone in the last round.
TEST_F(StretchCmds, StretchKeepsPitchAndReachesExactLength) {
  for (double ratio : {0.5, 2.0, 4.0}) {
    const json report = ok("clip_stretch", {{"clip", "clip_tone"}, {"ratio", ratio}, {"mode", "poly"}});
    EXPECT_EQ(report["ratio"], ratio);
    EXPECT_EQ(report["length"], 2.0 * ratio);
    EXPECT_EQ(report["mode"], "poly");
    EXPECT_TRUE(report.contains("render_speed_x_realtime"));
    const model::Clip c = clip("clip_tone");
    EXPECT_DOUBLE_EQ(c.start, 1.0);
    EXPECT_NEAR(c.length, 2.0 * ratio, 1e-9);
    ASSERT_TRUE(c.asset && c.stretch);
    EXPECT_EQ(frames_of(*c.asset), static_cast<std::size_t>(std::round(2.0 * ratio * k_rate)));
    EXPECT_EQ(c.original_asset, "ast_tone");
    // Played back through the engine: the same 440 Hz tone, and silence after the new end.
    const std::vector<float> out = played("trk_tone", 1.0, 1.0 + 2.0 * ratio + 0.5);
    const auto n = static_cast<std::size_t>(2.0 * ratio * k_rate);
    // An eighth is cut from both ends so that the edges can't add or lose a zero crossing and
    // shift the mean.
    const double hz = stretch_test::tone_hz(out, k_rate, n / 8, n - n / 8);
    // One cent at 440 Hz is about 0.25 Hz. A silent render fails too: tone_hz returns 0 below two
    // crossings, and log2 of 0 is minus infinity, whose absolute value exceeds the bound.
    EXPECT_LT(std::abs(stretch_test::cents(hz, 440)), 1.0) << ratio << ": " << hz;
    double tail = 0;
    // The bounce runs 0.5 s past the clip's end; the scan starts 100 samples after that end and
    // expects exact zeros, so even a faint remainder fails.
    for (std::size_t i = n + 100; i < out.size(); ++i) tail = std::max(tail, double(std::abs(out[i])));
    EXPECT_EQ(tail, 0.0) << ratio;
  }
}

// Seven semitones are 700 cents, so the 440 Hz tone should play at about 659.3 Hz, with the ratio
// still 1 and the length still 2 s.
TEST_F(StretchCmds, PitchShiftLandsWithinACent) {
  const json report = ok("clip_pitch", {{"clip", "clip_tone"}, {"semitones", 7}});
  EXPECT_EQ(report["pitch_semitones"], 7.0);
  EXPECT_EQ(report["ratio"], 1.0);
  EXPECT_EQ(report["length"], 2.0);
  const std::vector<float> out = played("trk_tone", 1.0, 3.0);
  const double hz = stretch_test::tone_hz(out, k_rate, 12000, out.size() - 12000);
  EXPECT_LT(std::abs(stretch_test::cents(hz, 440) - 700), 1.0) << hz;
  // Pitch and stretch live together: a stretch afterwards keeps the shift.
  EXPECT_EQ(ok("clip_stretch", {{"clip", "clip_tone"}, {"ratio", 1.5}})["pitch_semitones"], 7.0);
  const std::vector<float> longer = played("trk_tone", 1.0, 4.0);
  const double hz2 = stretch_test::tone_hz(longer, k_rate, 12000, longer.size() - 12000);
  EXPECT_LT(std::abs(stretch_test::cents(hz2, 440) - 700), 1.0) << hz2;
  // semitones -2 and cents 50 give -1.5; 0 removes the shift and the state.
  EXPECT_EQ(ok("clip_pitch", {{"clip", "clip_tone"}, {"semitones", -2}, {"cents", 50}})["pitch_semitones"],
            -1.5);
  // By now the clip has been stretched to 3 s and shifted. One reset through clip_stretch has to
  // clear both: no state, the source asset back, 2 s long and offset 0.
  ok("clip_stretch", {{"clip", "clip_tone"}, {"reset", true}});
  const model::Clip plain = clip("clip_tone");
  EXPECT_FALSE(plain.stretch);
  EXPECT_EQ(plain.asset, "ast_tone");
  EXPECT_DOUBLE_EQ(plain.length, 2.0);
  EXPECT_DOUBLE_EQ(plain.offset, 0.0);
}

// The cases share one clip and none is undone, so the listed lengths hold only because the command
// works from the 2 s source. Six beats are 6 × 0.5 = 3 s and a bar is 2 s; end counts from the
// clip's start (4.0 − 1.0 = 3.0). The ratio is source_bpm over target_bpm, with the session tempo
// as the default target: 60/120 gives 1 s, 120/60 gives 4 s. With ratio and length both given,
// ratio wins: 1.5 × 2 s, not 1 s.
TEST_F(StretchCmds, LengthArgumentsInTheirOrder) {
  struct Case {
    json args;
    double length;
  };
  // The session is 120 bpm in 4/4: a beat is 0.5 s.
  const std::vector<Case> cases = {
      {{{"length", 3.0}}, 3.0},
      {{{"end", 4.0}}, 3.0},
      {{{"beats", 6}}, 3.0},
      {{{"bars", 1}}, 2.0},
      {{{"source_bpm", 60}}, 1.0},
      {{{"source_bpm", 120}, {"target_bpm", 60}}, 4.0},
      {{{"ratio", 1.5}, {"length", 1.0}}, 3.0},
  };
  for (const Case& c : cases) {
    json args = c.args;
    args["clip"] = "clip_tone";
    EXPECT_EQ(ok("clip_stretch", args)["length"], c.length) << c.args.dump();
    EXPECT_NEAR(clip("clip_tone").length, c.length, 1e-6) << c.args.dump();
  }
}

TEST_F(StretchCmds, LoopFitReadsItsValueInAnyCase) {
  // The fit runs for "tempo" in any letter case and reports what it chose; another value is
  // no length argument at all.
  for (const char* fit : {"tempo", "Tempo", "TEMPO"}) {
    const json report = ok("clip_stretch", {{"clip", "clip_tone"}, {"fit", fit}});
    // Fatal on purpose: operator[] on a const json requires the key to exist, so the next line may
    // run only when "fit" is there.
    ASSERT_TRUE(report.contains("fit")) << fit;
    EXPECT_EQ(report["fit"]["session_bpm"], 120.0) << fit;
  }
  const json other = ok("clip_stretch", {{"clip", "clip_tone"}, {"fit", "tempos"}});
  EXPECT_FALSE(other.contains("fit"));
}

TEST_F(StretchCmds, BadInputIsRefusedAndChangesNothing) {
  const std::string before = engine_->project().tracks[0].clips[0].asset.value_or("");
  const std::size_t undo = engine_->undo_depth();
  struct Case {
    const char* name;
    json args;
    const char* message;
  };
  // Some inputs need a step to see why they fail: end 0.5 lies before the clip's start at 1.0, so
  // the length would be negative; length 9.0 over a 2 s source is 4.5x; 24 semitones plus 1 cent
  // is 24.01. The text "7" doesn't count as a number nor the number 5 as a clip id, so both are
  // reported as missing.
  const std::vector<Case> cases = {
      {"clip_stretch", json::object(), "missing 'clip'"},
      {"clip_stretch", {{"clip", "nope"}, {"ratio", 2}}, "no clip 'nope'"},
      {"clip_stretch",
       {{"clip", "clip_tone"}, {"ratio", 4.01}},
       "ratio must be between 0.25 and 4 (2 = twice as long)"},
      {"clip_stretch",
       {{"clip", "clip_tone"}, {"ratio", 0.2}},
       "ratio must be between 0.25 and 4 (2 = twice as long)"},
      {"clip_stretch",
       {{"clip", "clip_tone"}, {"end", 0.5}},
       "the new length must be positive (end must be after the clip's start)"},
      {"clip_stretch",
       {{"clip", "clip_tone"}, {"length", 9.0}},
       "that is a stretch of ×4.50; the limit is 0.25–4 (and it sounds best within 0.5–2)"},
      {"clip_stretch", {{"clip", "clip_tone"}, {"source_bpm", 10}}, "source_bpm must be 20–999"},
      {"clip_stretch",
       {{"clip", "clip_tone"}, {"mode", "Granular"}},
       "unknown stretch mode 'granular' — use auto, poly, rhythmic or mono"},
      {"clip_stretch",
       {{"clip", "clip_midi"}, {"ratio", 2}},
       "that is a MIDI clip; this needs an audio clip (MIDI follows the tempo by itself)"},
      {"clip_stretch", {{"clip", "clip_tiny"}, {"ratio", 2}}, "clip is too short to stretch"},
      {"clip_pitch", {{"clip", "clip_tone"}}, "missing number 'semitones'"},
      {"clip_pitch", {{"clip", "clip_tone"}, {"semitones", "7"}}, "missing number 'semitones'"},
      {"clip_pitch",
       {{"clip", "clip_tone"}, {"semitones", 24}, {"cents", 1}},
       "pitch shift is limited to ±24 semitones"},
      {"clip_warp_set",
       {{"clip", "clip_tone"}, {"markers", json::array({{{"time", 1}}})}},
       "each marker needs source (seconds into the source audio) and time (timeline seconds)"},
      {"clip_warp_set",
       {{"clip", "clip_tone"}, {"markers", json::array({{{"source", 1}}})}},
       "each marker needs source and time"},
      {"clip_warp_set",
       {{"clip", "clip_tone"}, {"move", json::array({{{"from", 1}}})}},
       "each move needs from and to (timeline seconds)"},
      {"clip_warp_get", {{"clip", 5}}, "missing 'clip'"},
  };
  for (const Case& c : cases) EXPECT_EQ(err(c.name, c.args), c.message) << c.name << " " << c.args.dump();
  EXPECT_EQ(engine_->project().tracks[0].clips[0].asset.value_or(""), before);
  EXPECT_EQ(engine_->undo_depth(), undo);
  // Exactly ±24 and exactly 4 are allowed, and a length a hair past 4x of the 2-second source
  // (4.0000000005x) still counts as 4.
  ok("clip_pitch", {{"clip", "clip_tone"}, {"semitones", -24}});
  ok("clip_stretch", {{"clip", "clip_tone"}, {"ratio", 4}});
  ok("clip_stretch", {{"clip", "clip_tone"}, {"length", 8.000000001}});
}

// The key render_speed_x_realtime is the test's sign that audio was rendered; a request met by
// what the clip already has leaves it out of the report.
TEST_F(StretchCmds, UndoRestoresAndSameRequestReusesTheRender) {
  const std::size_t undo = engine_->undo_depth();
  const json first = ok("clip_stretch", {{"clip", "clip_tone"}, {"ratio", 1.25}});
  EXPECT_TRUE(first.contains("render_speed_x_realtime"));
  const std::string rendered = clip("clip_tone").asset.value_or("");
  EXPECT_EQ(engine_->undo_depth(), undo + 1);
  // Asking again (and asking for the engine auto chose) renders nothing and adds no step.
  const json again = ok("clip_stretch", {{"clip", "clip_tone"}, {"ratio", 1.25}});
  EXPECT_FALSE(again.contains("render_speed_x_realtime"));
  // first["mode"] holds the engine that auto settled on, not the word auto. Naming it without a
  // ratio keeps the 1.25 stretch and so lands on the same rendered asset.
  const json named = ok("clip_stretch", {{"clip", "clip_tone"}, {"mode", first["mode"]}});
  EXPECT_FALSE(named.contains("render_speed_x_realtime"));
  EXPECT_EQ(clip("clip_tone").asset, rendered);
  ok("undo", json::object());
  while (engine_->undo_depth() > undo) ok("undo", json::object());
  const model::Clip back = clip("clip_tone");
  EXPECT_EQ(back.asset, "ast_tone");
  EXPECT_FALSE(back.stretch);
  EXPECT_DOUBLE_EQ(back.length, 2.0);
}

// edit_warp calls its function twice, and the test watches from inside both calls. The first time
// render_stretch queues the job and returns no speed; the second time it takes the audio from
// render_cache under job_key(d) and returns a speed. A function run this way must ask for the same
// description both times, or its second key won't match the job that was rendered.
TEST_F(StretchCmds, WarpEditRendersOnceBetweenItsTwoRuns) {
  // The first run only queues (one job for two equal requests) and gets a placeholder; the
  // render runs between the runs; the second run takes it by its key for both requests and
  // renders nothing.
  stretch::cmds::Description d;
  d.source_asset = "ast_tone";
  d.source_length = 2.0;
  d.length = 2.5;
  struct Pass {
    std::size_t queued = 0;
    bool waiting = false;        // the render was ready before the run asked for it
    bool still_waiting = false;  // and still ready when the run asked for it again
    bool speed = false;          // the run rendered (or took) real audio
    std::string asset;
  };
  std::vector<Pass> passes;
  auto r = commands::edit_warp(*engine_, [&](engine::EngineState& s) -> commands::CmdResult {
    Pass pass;
    stretch::cmds::WarpRenders* renders = stretch::cmds::warp_renders();
    pass.waiting = renders != nullptr && renders->render_cache.count(stretch::cmds::job_key(d)) == 1;
    // A pending list marks the collecting run. `first` can be true only when renders is not null,
    // which is what lets the code after the loop use renders without testing it again.
    const bool first = renders != nullptr && renders->pending_renders.has_value();
    for (int i = 0; i < 2; ++i) {
      // Looked up again before the second request: taking a render must leave it in the cache, or
      // the second of two equal requests would find nothing.
      if (i == 1 && renders != nullptr)
        pass.still_waiting = renders->render_cache.count(stretch::cmds::job_key(d)) == 1;
      auto out = stretch::cmds::render_stretch(s, d, "tone stretched");
      if (!out) return commands::error(out.error());
      pass.speed = out->speed.has_value();
      pass.asset = out->asset;
    }
    if (first) pass.queued = renders->pending_renders->size();
    passes.push_back(pass);
    return json::object();
  });
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].queued, 1u);
  EXPECT_FALSE(passes[0].speed);
  EXPECT_TRUE(passes[1].waiting);
  EXPECT_TRUE(passes[1].still_waiting);
  EXPECT_TRUE(passes[1].speed);
  EXPECT_EQ(frames_of(passes[1].asset), static_cast<std::size_t>(2.5 * k_rate));
  // Nothing of the first run's placeholder is left.
  EXPECT_EQ(frames_of(passes[0].asset), 0u);
}

TEST_F(StretchCmds, ATakeCompIsFlattenedOnceAndThenStretched) {
  // The new clip covers the same asset and the same 1.0 to 3.0 s as clip_tone, so the two can be
  // grouped as takes of one clip. Stretching that group first writes the takes out as a comp
  // asset, which then becomes the stretch state's source.
  auto added = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
    model::Clip again = model::Clip::audio("tone again", "ast_tone", 1.0, 2.0);
    again.id = "clip_tone_again";
    s.project.tracks[0].clips.push_back(std::move(again));
    return json::object();
  });
  ASSERT_TRUE(added.ok());
  const json group = ok("takes_from_clips", {{"clips", {"clip_tone", "clip_tone_again"}}});
  const std::string id = group["clip"];
  const json r = ok("clip_stretch", {{"clip", id}, {"ratio", 1.5}});
  const model::Clip c = clip(id);
  ASSERT_TRUE(c.takes && c.takes->flat_at);
  ASSERT_TRUE(c.stretch);
  EXPECT_NEAR(c.length, 3.0, 1e-3);
  // One comp asset, written once, under the id both passes of the edit used.
  const auto& assets = engine_->project().assets;
  std::size_t comps = 0;
  for (const auto& [asset_id, asset] : assets) {
    if (asset.name.ends_with(" comp")) {
      ++comps;
      EXPECT_EQ(asset_id, c.stretch->source_asset);
      EXPECT_TRUE(std::filesystem::exists(asset.path)) << asset.path;
    }
  }
  EXPECT_EQ(comps, 1u);
  // The folder is counted as well as the asset table, because a file written under a discarded id
  // would appear in no asset entry. The bool from find adds 1 for a file name containing "comp".
  std::size_t files = 0;
  for (const auto& f : std::filesystem::directory_iterator(
           std::filesystem::path(assets.at(c.stretch->source_asset).path).parent_path()))
    files += f.path().filename().string().find("comp") != std::string::npos;
  EXPECT_EQ(files, 1u);
}

TEST_F(StretchCmds, WarpMarkersMoveAudioAndReportSegments) {
  // Pin source 1.0 s (timeline 2.0) to timeline 2.5: the first half slows to 1.5x, the
  // second speeds up to 0.5x; the clip keeps its edges.
  const json report =
      ok("clip_warp_set", {{"clip", "clip_tone"}, {"move", json::array({{{"from", 2.0}, {"to", 2.5}}})}});
  // No marker exists yet, so the move makes one: timeline 2.0 less the clip's start of 1.0 is
  // source 1.0. Timeline 1.0 to 2.5 then holds one second of source (ratio 1.5) and 2.5 to 3.0
  // holds the other (ratio 0.5).
  EXPECT_EQ(report["warp_markers"], 1);
  EXPECT_EQ(report["length"], 2.0);
  EXPECT_FALSE(report.contains("refused"));
  const json got = ok("clip_warp_get", {{"clip", "clip_tone"}});
  EXPECT_EQ(got["stretched"], true);
  ASSERT_EQ(got["markers"].size(), 1u);
  EXPECT_EQ(got["markers"][0]["source"], 1.0);
  EXPECT_EQ(got["markers"][0]["time"], 2.5);
  EXPECT_EQ(got["markers"][0]["in_clip"], true);
  ASSERT_EQ(got["segments"].size(), 2u);
  EXPECT_EQ(got["segments"][0], (json{{"from", 1.0}, {"to", 2.5}, {"ratio", 1.5}}));
  EXPECT_EQ(got["segments"][1], (json{{"from", 2.5}, {"to", 3.0}, {"ratio", 0.5}}));
  // The pitch stays on both sides of the marker.
  const std::vector<float> out = played("trk_tone", 1.0, 3.0);
  // One window for each side of the marker, with samples 60000 to 78000 left out so that neither
  // mean spans the change of speed. The second window is a quarter as long, so an error in its
  // first or last crossing weighs more, and its bound is 2 cents instead of 1.
  const double slow = stretch_test::tone_hz(out, k_rate, 12000, 60000);
  const double fast = stretch_test::tone_hz(out, k_rate, 78000, 90000);
  EXPECT_LT(std::abs(stretch_test::cents(slow, 440)), 1.0) << slow;
  EXPECT_LT(std::abs(stretch_test::cents(fast, 440)), 2.0) << fast;

  // A move across the neighbour is refused and listed; the marker goes back.
  const json refused = ok(
      "clip_warp_set", {{"clip", "clip_tone"},
                        {"move", json::array({{{"from", 2.5}, {"to", 3.5}}, {{"from", 0.5}, {"to", 1}}})}});
  // Refused moves don't fail the command; they are listed in the order given. Target 3.5 lies past
  // the clip's end at 3.0, so the marker would cross the end anchor, and 0.5 lies before the
  // clip's start at 1.0.
  ASSERT_EQ(refused["refused"].size(), 2u);
  EXPECT_EQ(refused["refused"][0]["why"],
            "would cross a neighbouring anchor or stretch more than 4× / less than 0.25×");
  EXPECT_EQ(refused["refused"][1], (json{{"from", 0.5}, {"why", "outside the clip"}}));
  EXPECT_EQ(ok("clip_warp_get", {{"clip", "clip_tone"}})["markers"][0]["time"], 2.5);

  // remove: nearest within 30 ms; clear removes all and the state goes with them.
  ok("clip_warp_set", {{"clip", "clip_tone"}, {"remove", json::array({2.46, "2.5"})}});
  // Neither entry reaches the marker at 2.5: 2.46 is 40 ms away, and "2.5" as text isn't read as
  // seconds. The 2.52 below is 20 ms away and does remove it.
  EXPECT_EQ(ok("clip_warp_get", {{"clip", "clip_tone"}})["markers"].size(), 1u);
  ok("clip_warp_set", {{"clip", "clip_tone"}, {"remove", json::array({2.52})}});
  const json cleared = ok("clip_warp_get", {{"clip", "clip_tone"}});
  EXPECT_EQ(cleared["markers"].size(), 0u);
  EXPECT_EQ(cleared["stretched"], false);
  EXPECT_FALSE(clip("clip_tone").stretch);
}

TEST_F(StretchCmds, MarkersListReplacesAndReportsDropped) {
  const json report = ok("clip_warp_set", {{"clip", "clip_tone"},
                                           {"markers", json::array({{{"source", 1.5}, {"time", 2.2}},
                                                                    {{"source", 0.5}, {"time", 1.7}},
                                                                    {{"source", 1.0}, {"time", 1.6}}})}});
  // Sorted by source the list reads 0.5 to 1.7, 1.0 to 1.6, 1.5 to 2.2. The middle marker would
  // play before the one ahead of it, so it is dropped. The others stay within the limits: counted
  // from the clip's start at 1.0, the ratios are 0.7/0.5 = 1.4, 0.5/1.0 = 0.5 and 0.8/0.5 = 1.6.
  EXPECT_EQ(report["warp_markers"], 2);
  EXPECT_EQ(report["markers_dropped"], 1);
  EXPECT_EQ(report["note"],
            "some anchors were dropped: they crossed a neighbour or asked for more than 4× / less than 0.25× "
            "between "
            "anchors");
  const json got = ok("clip_warp_get", {{"clip", "clip_tone"}});
  EXPECT_EQ(got["markers"][0]["source"], 0.5);
  EXPECT_EQ(got["markers"][1]["source"], 1.5);
}

TEST_F(StretchCmds, RhythmicClipKeepsHitsOnTheGrid) {
  const json report = ok("clip_stretch", {{"clip", "clip_drums"}, {"ratio", 1.25}});
  // No mode is passed, so auto decides. The report names the engine it chose, while the clip's
  // state keeps both: `resolved` for the choice, `mode` for the request.
  EXPECT_EQ(report["mode"], "rhythmic");
  const model::Clip c = clip("clip_drums");
  ASSERT_TRUE(c.stretch);
  EXPECT_EQ(c.stretch->resolved, stretch::Mode::rhythmic);
  EXPECT_EQ(c.stretch->mode, stretch::Mode::auto_);
  // Played back: every hit of the source lands on the grid stretched by 1.25, within 2 ms.
  const std::vector<float> out = played("trk_drums", 0.0, 2.5);
  const std::vector<std::uint64_t> hits = analysis::onset::transients(out, k_rate, 1.0f);
  // Hit 0 at 0.1 s must land at 0.125 s, and hit 7 at 1.85 s must land at 2.3125 s. An attack near
  // the wanted place is enough, so further detections elsewhere don't fail the test.
  for (int i = 0; i < 8; ++i) {
    const double want = (0.1 + 0.25 * i) * 1.25 * k_rate;
    const bool found = std::any_of(hits.begin(), hits.end(), [&](std::uint64_t h) {
      return std::abs(static_cast<double>(h) - want) < 0.002 * k_rate;
    });
    EXPECT_TRUE(found) << "hit " << i;
  }
}

TEST_F(StretchCmds, AutomaticMarkersPinEveryHitWithoutChangingTheSound) {
  const json listed = ok("clip_warp_transients", {{"clip", "clip_drums"}});
  const std::size_t hits = listed["count"].get<std::size_t>();
  ASSERT_GE(hits, 6u);
  for (const json& t : listed["transients"]) {
    EXPECT_EQ(t["marked"], false);
    EXPECT_EQ(t["time"], t["source"]);  // the clip starts at 0 and is not stretched
  }
  const json report = ok("clip_warp_auto", {{"clip", "clip_drums"}, {"at", "downbeats"}});
  EXPECT_EQ(report["added"], hits);
  EXPECT_EQ(report["warp_markers"], hits);
  EXPECT_FALSE(report.contains("render_speed_x_realtime"));  // nothing moved: nothing to render
  // The new anchors sit where their hits already play, so the mapping is unchanged and the clip
  // keeps its source asset.
  EXPECT_EQ(clip("clip_drums").asset, "ast_drums");
  for (const json& t : ok("clip_warp_transients", {{"clip", "clip_drums"}})["transients"])
    EXPECT_EQ(t["marked"], true);
  // Again: every hit already has its anchor.
  EXPECT_EQ(ok("clip_warp_auto", {{"clip", "clip_drums"}})["added"], 0);
  EXPECT_EQ(ok("clip_warp_auto", {{"clip", "clip_drums"}, {"replace", true}})["added"], hits);
  // Out-of-range sensitivity acts as its limit.
  EXPECT_EQ(ok("clip_warp_transients", {{"clip", "clip_drums"}, {"sensitivity", 10}}),
            ok("clip_warp_transients", {{"clip", "clip_drums"}, {"sensitivity", 3}}));
  // Moving one hit leaves its neighbours where they are.
  const json before = ok("clip_warp_get", {{"clip", "clip_drums"}})["markers"];
  // Index 2 has markers on both sides, 1 and 3, which are the fixed ends of the two segments that
  // change. Passing the reported time back as `from` finds this marker and moves it; the equal
  // sizes below show that no second one was made.
  const double from = before[2]["time"].get<double>();
  ok("clip_warp_set",
     {{"clip", "clip_drums"}, {"move", json::array({{{"from", from}, {"to", from + 0.03}}})}});
  const json after = ok("clip_warp_get", {{"clip", "clip_drums"}})["markers"];
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[3], before[3]);
  EXPECT_NEAR(after[2]["time"].get<double>(), from + 0.03, 0.0011);
  // A steady tone has no attacks.
  EXPECT_EQ(err("clip_warp_auto", {{"clip", "clip_tone"}}),
            "no transients found — this needs audio with clear attacks (raise sensitivity, or place anchors "
            "by hand "
            "with clip_warp_set)");
  EXPECT_FALSE(clip("clip_tone").stretch);
  // "at" is read in any letter case; a steady tone has no beat either.
  for (const char* at : {"beats", "Beats", "BEATS"}) {
    EXPECT_EQ(err("clip_warp_auto", {{"clip", "clip_tone"}, {"at", at}}),
              "no steady beat found in this clip — try at=\"transients\"")
        << at;
  }
}

TEST_F(StretchCmds, CatalogueListsTheCommands) {
  std::map<std::string, bool> read_only;
  for (const auto& spec : engine_->services().commands->specs()) {
    const json j = commands::spec_json(spec);
    read_only[j["name"].get<std::string>()] = j["read_only"].get<bool>();
    if (j["name"] == "clip_stretch") {
      EXPECT_EQ(j["schema"]["additionalProperties"], false);
      EXPECT_EQ(j["schema"]["properties"]["mode"]["enum"], (json{"auto", "poly", "rhythmic", "mono"}));
    }
  }
  // Counted first because operator[] on a std::map inserts a missing name as false; without the
  // count, the false check on clip_warp_set below would pass for a command that isn't listed.
  EXPECT_EQ(read_only.count("clip_stretch"), 1u);
  EXPECT_EQ(read_only.count("clip_pitch"), 1u);
  EXPECT_EQ(read_only.count("clip_warp_set"), 1u);
  EXPECT_EQ(read_only["clip_warp_get"], true);
  EXPECT_EQ(read_only["clip_warp_set"], false);
  EXPECT_EQ(read_only["clip_warp_auto"], false);
  EXPECT_EQ(read_only["clip_warp_transients"], true);
  EXPECT_EQ(read_only["clip_crossfade"], false);
}

}  // namespace
