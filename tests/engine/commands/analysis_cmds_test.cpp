// The measuring and mix gain commands through Engine::command: analysis sources, analyze with
// its closer look and comparison, spectrogram, pitch notes, onsets, asset peaks, clip and
// track normalisation, loudness matching at the master, mix overview and phase check.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>

#include "engine/base64/base64.h"
#include "engine/commands/mix_cmds.h"
#include "engine/commands/overview_cmd.h"
#include "engine/commands/phase_cmd.h"
#include "engine/graph/audio_source.h"
#include "engine/util/job_stop.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using cmdtest::json;
using test_support::k_rate;

// Takes both channels by value and moves them in. The signals must be made at k_rate, because that
// is the rate the source declares.
graph::AudioPtr stereo(std::vector<float> left, std::vector<float> right) {
  auto a = std::make_shared<graph::AudioSource>();
  a->sample_rate = k_rate;
  a->channels = {std::move(left), std::move(right)};
  return a;
}

// Holds a project of four audio tracks with one clip each, starting at 0: a tone, the same tone
// inverted, clicks and silence. The tests reach them by index as well as by name, so the order of
// the add calls matters: 0 is Vox, 1 is Vox Flip, 2 is Drums, 3 is Quiet.
class AnalysisCmds : public ::testing::Test {
 protected:
  void SetUp() override {
    auto tone = test_signals::sine(440, k_rate, 2.0, 0.5);
    std::vector<float> inverted(tone.size());
    // An exact negation, sample by sample, so that the two tracks cancel completely when summed
    // and have equal levels when compared.
    for (std::size_t i = 0; i < tone.size(); ++i) inverted[i] = -tone[i];
    auto clicks = test_signals::click_train(120, k_rate, 4.0, 0.25);
    h.engine->put_audio("ast_tone", stereo(tone, tone));
    h.engine->put_audio("ast_inv", stereo(inverted, inverted));
    h.engine->put_audio("ast_clicks", stereo(clicks, clicks));
    h.engine->put_audio("ast_quiet", stereo(std::vector<float>(96000), std::vector<float>(96000)));
    // The four tracks go in through a single edit and so make a single undo step. The depths
    // expected in the tests count from there.
    auto r = h.edit([](model::Project& p) -> commands::CmdResult {
      const auto add = [&](const char* id, const char* name, const char* clip, const char* asset,
                           double len) {
        model::Track t = model::Track::new_(model::TrackKind::audio, name, p.tracks.size());
        // Fixed ids replace the ones given on creation, so that commands can name the track and
        // the clip.
        t.id = id;
        model::Clip c = model::Clip::audio(name, asset, 0.0, len);
        c.id = clip;
        t.clips.push_back(std::move(c));
        p.tracks.push_back(std::move(t));
      };
      add("trk_vox", "Vox", "clip_vox", "ast_tone", 2.0);
      add("trk_inv", "Vox Flip", "clip_inv", "ast_inv", 2.0);
      add("trk_drm", "Drums", "clip_drm", "ast_clicks", 4.0);
      add("trk_q", "Quiet", "clip_q", "ast_quiet", 2.0);
      return json::object();
    });
    ASSERT_TRUE(r.ok());
  }

  // Leaves only the track with this id.
  void keep_only(const std::string& id) {
    ASSERT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
                   std::erase_if(p.tracks, [&](const model::Track& t) { return t.id != id; });
                   return json::object();
                 }).ok());
  }

  cmdtest::Harness h;
};

TEST_F(AnalysisCmds, AnalyzeSourcesAndLabels) {
  struct Case {
    json args;
    std::string measured;
  };
  // The mix runs to 4 s because the click clip is the longest, while a track is measured over its
  // own 2 s. Targets and track names match in either case. A clip's label has no time range.
  const Case cases[] = {
      {{{"target", "master"}}, "full mix through the master chain, 0.0s–4.0s"},
      {{{"target", "MIX"}, {"start", 1}, {"end", 2}}, "full mix through the master chain, 1.0s–2.0s"},
      {{{"target", "vox"}}, "track 'Vox' before inserts, pre-fader, 0.0s–2.0s"},
      {{{"target", "trk_vox"}, {"post_fx", true}}, "track 'Vox' after inserts, pre-fader, 0.0s–2.0s"},
      {{{"target", "clip_vox"}}, "clip clip_vox (raw audio with clip gain)"},
  };
  for (const Case& c : cases) {
    const json r = h.ok("analyze", c.args);
    EXPECT_EQ(r["measured"], c.measured);
    EXPECT_TRUE(r.contains("loudness")) << r.dump();
    EXPECT_FALSE(r.contains("inserts"));
  }
  // A -6 dBFS 440 Hz sine on both channels reads -6.7 LUFS (K-weighting is below 0 dB there);
  // the clip gain counts for a clip.
  EXPECT_NEAR(h.ok("analyze", {{"target", "clip_vox"}})["loudness"]["integrated_lufs"].get<double>(), -6.7,
              0.1);
  // The clip's gain takes the tone from -6.7 to about -66.7 LUFS, which the report calls silent.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 p.tracks[0].clips[0].gain_db = -60;
                 return json::object();
               }).ok());
  EXPECT_EQ(h.ok("analyze", {{"target", "clip_vox"}})["silent"], true);
  // The two steps are the one from SetUp and the gain edit just above.
  EXPECT_EQ(h.undo_depth(), 2u);  // measuring adds no undo step
}

// "inserts" lists the devices of the measured chain: the master chain for the mix (with or
// without post_fx), a track's inserts only when measured after them, nothing for a clip.
TEST_F(AnalysisCmds, AnalyzeInsertsOfTheMeasuredChain) {
  // The devices are expected back in the order they are added here, so the eq must come before the
  // limiter.
  h.ok("fx_add", {{"target", "master"}, {"type", "compressor"}});
  h.ok("fx_add", {{"target", "Vox"}, {"type", "eq"}});
  h.ok("fx_add", {{"target", "Vox"}, {"type", "limiter"}});
  struct Case {
    json args;
    std::vector<std::string> types;
  };
  const Case cases[] = {
      {{{"target", "mix"}}, {"compressor"}},
      {{{"target", "master"}, {"post_fx", true}}, {"compressor"}},
      {{{"target", "Vox"}, {"post_fx", true}}, {"eq", "limiter"}},
      {{{"target", "Vox"}}, {}},
      {{{"target", "clip_vox"}}, {}},
  };
  for (const Case& c : cases) {
    const json r = h.ok("analyze", c.args);
    std::vector<std::string> types;
    // A report without "inserts" reads as an empty list, which is what a clip, or a track measured
    // before its inserts, should give.
    for (const json& entry : r.value("inserts", json::array())) {
      types.push_back(entry["type"]);
      EXPECT_TRUE(entry["in_rms_dbfs"].is_number()) << entry.dump();
      EXPECT_EQ(entry["bypass"], false);
    }
    EXPECT_EQ(types, c.types) << c.args.dump();
    // A failed EXPECT does not stop the test, and indexing a key that a const json object lacks is
    // undefined, so the first entry is read only when the lists match.
    if (types == c.types && !types.empty()) {
      // A level above -120 dB shows that the render's signal reached the first device, not just
      // silence.
      EXPECT_GT(r["inserts"][0]["in_rms_dbfs"].get<double>(), -120.0) << c.args.dump();
    }
  }
}

TEST_F(AnalysisCmds, AnalyzeErrors) {
  EXPECT_EQ(h.err("analyze", json::object()), "missing 'target'");
  const std::string unknown = h.err("analyze", {{"target", "Piano"}});
  // The start and the end of the message are fixed, and the text between them is left open.
  EXPECT_EQ(unknown.rfind("no track 'Piano'", 0), 0u) << unknown;
  EXPECT_TRUE(unknown.ends_with(". Or use \"master\" or a clip id.")) << unknown;
  EXPECT_EQ(h.err("analyze", {{"target", "master"}, {"against", "Piano"}}).rfind("no track 'Piano'", 0), 0u);
  // An empty "against" counts as not given, unlike an unknown name, which is an error.
  EXPECT_FALSE(h.ok("analyze", {{"target", "master"}, {"against", ""}}).contains("against"));
  cmdtest::Harness empty;
  EXPECT_EQ(empty.err("analyze", {{"target", "master"}}), "the project is empty");
  EXPECT_EQ(empty.err("spectrogram", {{"target", "mix"}}), "the project is empty");
}

TEST_F(AnalysisCmds, AnalyzeDetailAndAgainst) {
  // The other track is the inverted tone: polarity does not change a level, so the band difference
  // is exactly 0. The other source is measured after its inserts although post_fx was not asked
  // for.
  const json r = h.ok("analyze", {{"target", "Vox"}, {"detail", true}, {"against", "Vox Flip"}});
  EXPECT_EQ(r["detail"]["third_octave"]["hz"].size(), 29u);
  EXPECT_EQ(r["against"]["other"], "track 'Vox Flip' after inserts, pre-fader, 0.0s–2.0s");
  EXPECT_EQ(r["against"]["bands"]["mid_500_2k"]["level_difference_db"], 0.0);
  // The other source is heard over the target's range, not its own: the tone at 2 s to 4 s
  // against a track that is silent before it holds the same tone there.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 // Quiet now runs from 0 to 4 s, with the tone in its second half. Measured over
                 // that whole range, its level would include two silent seconds and no longer
                 // match Vox.
                 p.tracks[0].clips[0].start = 2.0;
                 model::Clip c = model::Clip::audio("tone", "ast_tone", 2.0, 2.0);
                 c.id = "clip_q_tone";
                 p.tracks[3].clips.push_back(std::move(c));
                 return json::object();
               }).ok());
  const json late = h.ok("analyze", {{"target", "Vox"}, {"against", "Quiet"}});
  EXPECT_EQ(late["against"]["other"], "track 'Quiet' after inserts, pre-fader, 2.0s–4.0s");
  EXPECT_EQ(late["against"]["bands"]["mid_500_2k"]["level_difference_db"], 0.0);
  // A clip has no range in its own label, but here its place on the timeline, 2 s to 4 s, sets the
  // stretch the other track is heard over.
  const json clip = h.ok("analyze", {{"target", "clip_vox"}, {"against", "Quiet"}});
  EXPECT_EQ(clip["against"]["other"], "track 'Quiet' after inserts, pre-fader, 2.0s–4.0s");
  // The clicks fill the whole 4 s of the mix: tempo from the beat tracker.
  const json mix = h.ok("analyze", {{"target", "clip_drm"}});
  EXPECT_NEAR(mix["tempo_bpm_estimate"].get<double>(), 120.0, 1.0);
}

TEST_F(AnalysisCmds, SpectrogramPicture) {
  const json r = h.ok("spectrogram", {{"target", "Vox"}});
  EXPECT_EQ(
      r["axes"],
      "x = time (left to right), y = frequency, log scale 30 Hz (bottom) to 20 kHz (top); brighter = louder, "
      "90 dB range");
  // The picture is taken after the inserts without asking for it, where analyze needs post_fx.
  EXPECT_EQ(r["measured"], "track 'Vox' after inserts, pre-fader, 0.0s–2.0s");
  const auto png = base64::decode(r["image_png_base64"].get<std::string>());
  ASSERT_TRUE(png.has_value());
  int w = 0, hgt = 0, n = 0;
  // Reads the size and channel count from the PNG header without decoding the picture. Three
  // channels means colour without alpha.
  ASSERT_TRUE(stbi_info_from_memory(png->data(), static_cast<int>(png->size()), &w, &hgt, &n));
  EXPECT_EQ(w, 900);
  EXPECT_EQ(hgt, 360);
  EXPECT_EQ(n, 3);
}

TEST_F(AnalysisCmds, PitchNotesAgainstTheKey) {
  const json r = h.ok("pitch_notes", {{"clip", "clip_vox"}, {"detail", true}});
  // The unbroken 440 Hz tone is one note, A4. A belongs to C major, so it is its own nearest key
  // note, at 0 cents, and nothing lies outside the key.
  EXPECT_EQ(r["notes_found"], 1);
  EXPECT_EQ(r["song_key"], "C major");
  EXPECT_EQ(r["source"], "this clip's audio (no note edits yet)");
  EXPECT_TRUE(r["settings"].is_null());
  ASSERT_EQ(r["notes"].size(), 1u);
  const json& n = r["notes"][0];
  EXPECT_EQ(n["sung"], "A4");
  EXPECT_EQ(n["nearest_in_key"], "A4");
  EXPECT_EQ(n["cents_from_key_note"], 0.0);
  EXPECT_EQ(r["notes_outside_key"], 0);
  EXPECT_FALSE(n["curve"].empty());
  EXPECT_GT(r["voiced_share"].get<double>(), 0.9);

  const json none = h.ok("pitch_notes", {{"clip", "clip_q"}});
  // The whole object is compared, so a clip without pitch must answer with these two fields and no
  // others.
  EXPECT_EQ(none, (json{{"notes", json::array()},
                        {"note",
                         "no clear pitch found — this clip may be polyphonic, percussive or noisy; pitch "
                         "tools only work on single-note material"}}));
  // With a tuning state each note also says what it becomes after the clip's edits.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 model::TuneState tune;
                 tune.source_asset = "ast_tone";
                 tune.key = "C";
                 tune.scale = "major";
                 // Moves the note from A4 (69) to 62, which is D4, and starts it 10 ms later. The
                 // fields not set keep their defaults, as does the strength, which comes back as
                 // 0.85.
                 tune.notes.push_back({.index = 0, .pitch = 62.0, .start_shift = 0.01});
                 p.tracks[0].clips[0].tune = tune;
                 return json::object();
               }).ok());
  const json tuned = h.ok("pitch_notes", {{"clip", "clip_vox"}});
  EXPECT_EQ(tuned["source"], "the take as recorded; `now` shows each note after this clip's current edits");
  EXPECT_EQ(tuned["settings"]["strength"], 0.85);
  const json& now = tuned["notes"][0]["now"];
  // The pitch set by hand is reached exactly: the strength of 0.85 does not leave it part of the
  // way from 69.
  EXPECT_EQ(now["midi"], 62.0);
  EXPECT_EQ(now["note"], "D4");
  EXPECT_EQ(now["changed"], true);
  EXPECT_NEAR(now["start"].get<double>(), tuned["notes"][0]["start"].get<double>() + 0.01, 0.0015);
  EXPECT_EQ(now["edit"], (json{{"pitch", 62.0}, {"start_shift", 0.01}, {"end_shift", 0.0}}));

  EXPECT_EQ(h.err("pitch_notes", {{"clip", "nope"}}), "no clip 'nope'");
  EXPECT_EQ(h.err("pitch_notes", json::object()), "missing 'clip'");
}

TEST_F(AnalysisCmds, OnsetsAgainstTheGrid) {
  const json r = h.ok("onsets", {{"clip", "clip_drm"}, {"grid", "1/8"}});
  // Clicks at 120 a minute come every 0.5 s, so 4 s hold eight of them, from 0.25 s on. An eighth
  // at 120 bpm is 60 / 120 / 2 = 0.25 s, so they all fall on grid lines.
  EXPECT_EQ(r["count"], 8);
  EXPECT_EQ(r["grid_ms"], 250.0);
  EXPECT_LT(r["mean_abs_off_grid_ms"].get<double>(), 2.0);
  EXPECT_EQ(r["onsets"].size(), 8u);
  EXPECT_EQ(r["onsets"][1]["time"], 0.75);
  // The grid follows the song's tempo points: at 60 bpm an eighth is 500 ms, and the clicks every
  // 500 ms from 0.25 s fall halfway between its lines.
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 // Only the grid changes here. The clip's audio, and so the onset times in
                 // seconds, stay as they were.
                 p.tempo.points = {{0.0, 60.0, false}, {8.0, 60.0, false}};
                 return json::object();
               }).ok());
  const json slow = h.ok("onsets", {{"clip", "clip_drm"}, {"grid", "1/8"}});
  EXPECT_EQ(slow["grid_ms"], 500.0);
  EXPECT_NEAR(slow["mean_abs_off_grid_ms"].get<double>(), 250.0, 3.0);
  // With no onsets there is nothing to average, and each figure is 0, the grid step included.
  const json q = h.ok("onsets", {{"clip", "clip_q"}});
  EXPECT_EQ(q["count"], 0);
  for (const char* figure : {"grid_ms", "mean_abs_off_grid_ms", "bias_ms", "worst_ms"})
    EXPECT_EQ(q[figure], 0.0) << figure;
  // Every grid that does not read is answered with the value and the examples.
  for (const char* grid : {"1/7x", "a/b", "eighth"})
    EXPECT_EQ(h.err("onsets", {{"clip", "clip_drm"}, {"grid", grid}}),
              "bad grid '" + std::string(grid) + "' — use e.g. 1/16, 1/8T");
}

TEST_F(AnalysisCmds, AssetPeaks) {
  // The bin count is held within 1 to 20000: a request for 0 gives one bin, and 50000 gives 20000.
  EXPECT_EQ(h.ok("asset_peaks", {{"asset", "ast_tone"}, {"bins", 0}})["max"].size(), 1u);
  const json r = h.ok("asset_peaks", {{"asset", "ast_tone"}, {"bins", 50000}});
  EXPECT_EQ(r["min"].size(), 20000u);
  // The tone's amplitude is 0.5, so the highest bin must come close to it.
  EXPECT_NEAR(*std::max_element(r["max"].begin(), r["max"].end()), 0.5, 0.01);
  EXPECT_EQ(h.err("asset_peaks", {{"asset", "ast_none"}}), "no such asset");
  EXPECT_TRUE(h.ok("latency_get").is_object());
}

TEST_F(AnalysisCmds, ClipNormalise) {
  // A peak of 0.5 is -6.02 dB, so reaching -1 dB takes 5.02, given to two decimals.
  EXPECT_EQ(h.ok("audio_normalize", {{"clip", "clip_vox"}, {"peak_db", -1}}), (json{{"gain_db", 5.02}}));
  // A peak_db that is not a number means loudness mode; -6.7 LUFS to -18.
  EXPECT_NEAR(h.ok("audio_normalize", {{"clip", "clip_vox"}, {"peak_db", "x"}})["gain_db"].get<double>(),
              -11.3, 0.1);
  // Getting from -6.7 to 60 LUFS would take 66.7 dB, and the gain stops at 36.
  EXPECT_EQ(h.ok("audio_normalize", {{"clip", "clip_vox"}, {"target_lufs", 60}})["gain_db"], 36.0);
  EXPECT_EQ(h.err("audio_normalize", {{"clip", "clip_q"}}), "clip is silent");
  EXPECT_EQ(h.err("audio_normalize", {{"clip", "clip_q"}, {"peak_db", 0}}), "clip is silent");
  EXPECT_EQ(h.err("audio_normalize", {{"clip", "nope"}}), "no clip 'nope'");
  // One step from SetUp and one for each of the three calls that worked. The three errors added
  // none.
  EXPECT_EQ(h.undo_depth(), 4u);
  // A peak below a millionth is silence: the float nearest a millionth lies just below it and
  // is silent, the next float up is not.
  const float bound = 0.000001f;
  // The smallest step upward a float can take, so the two assets sit directly on either side of
  // the limit.
  const float above = std::nextafter(bound, 1.0f);
  h.engine->put_audio("ast_bound", stereo(std::vector<float>(4800, bound), std::vector<float>(4800, bound)));
  h.engine->put_audio("ast_above", stereo(std::vector<float>(4800, above), std::vector<float>(4800, above)));
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 for (const auto& [clip, asset] :
                      {std::pair{"clip_bound", "ast_bound"}, {"clip_above", "ast_above"}}) {
                   model::Clip c = model::Clip::audio("Edge", asset, 0.0, 0.1);
                   c.id = clip;
                   p.tracks[3].clips.push_back(std::move(c));
                 }
                 return json::object();
               }).ok());
  EXPECT_EQ(h.err("audio_normalize", {{"clip", "clip_bound"}, {"peak_db", -1}}), "clip is silent");
  // The peak is near -120 dB, so reaching -1 would take about 119 dB. The clip is no longer
  // silent, but its gain is capped at 36.
  EXPECT_EQ(h.ok("audio_normalize", {{"clip", "clip_above"}, {"peak_db", -1}}), (json{{"gain_db", 36.0}}));
}

TEST_F(AnalysisCmds, MixGainStage) {
  const json r = h.ok("mix_gain_stage", json::object());
  // No target is given, so -20 is the default, and the tone at -6.7 LUFS needs -13.3 dB.
  EXPECT_EQ(r["target_lufs"], -20.0);
  ASSERT_EQ(r["tracks"].size(), 4u);
  EXPECT_EQ(r["tracks"][0]["track"], "Vox");
  EXPECT_NEAR(r["tracks"][0]["was_lufs"].get<double>(), -6.7, 0.1);
  EXPECT_NEAR(r["tracks"][0]["clip_gain_change_db"].get<double>(), -13.3, 0.1);
  // A silent track stays in the list with a reason, so the entries keep lining up with the
  // project's tracks.
  EXPECT_EQ(r["tracks"][3], (json{{"track", "Quiet"}, {"skipped", "silent"}}));
  // The clip started at 0 dB, so its gain now equals the reported change.
  const double gain = h.engine->project().tracks[0].clips[0].gain_db;
  EXPECT_NEAR(gain, -13.3, 0.1);
  cmdtest::Harness empty;
  EXPECT_EQ(empty.err("mix_gain_stage"), "no audio tracks with clips");
}

// The gain step on measured tracks: the silence threshold at -70 LUFS, the change capped at
// 24 dB, and clip gains kept within -60..36 dB.
TEST_F(AnalysisCmds, GainStageStepOnMeasuredTracks) {
  ASSERT_TRUE(h.edit([](model::Project& p) -> commands::CmdResult {
                 // Starts the drum clip at 30 dB, so that the step added below runs into the upper
                 // limit of 36.
                 p.tracks[2].clips[0].gain_db = 30.0;
                 return json::object();
               }).ok());
  // The loudness figures are handed in instead of measured, which lets the test hit the limits
  // exactly. At -70.0 a track still counts and would need 50 dB, cut to 24; at -70.5 it is
  // skipped. Drums needs 30 dB, also cut to 24.
  const std::vector<commands::MeasuredTrack> measured = {{"trk_vox", "Vox", -70.0},
                                                         {"trk_inv", "Vox Flip", -70.5},
                                                         {"trk_drm", "Drums", -50.0},
                                                         {"trk_q", "Quiet", -19.004}};
  const auto r = commands::cmd_normalize_tracks(*h.engine, -20.0, measured);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (json{{"target_lufs", -20.0},
                      {"tracks",
                       {{{"track", "Vox"}, {"was_lufs", -70.0}, {"clip_gain_change_db", 24.0}},
                        {{"track", "Vox Flip"}, {"skipped", "silent"}},
                        {{"track", "Drums"}, {"was_lufs", -50.0}, {"clip_gain_change_db", 24.0}},
                        {{"track", "Quiet"}, {"was_lufs", -19.0}, {"clip_gain_change_db", -1.0}}}}}));
  const auto& tracks = h.engine->project().tracks;
  EXPECT_EQ(tracks[0].clips[0].gain_db, 24.0);
  EXPECT_EQ(tracks[1].clips[0].gain_db, 0.0);
  // 30 + 24 would be 54, so the clip stops at 36, although the report still gives the change as
  // 24.
  EXPECT_EQ(tracks[2].clips[0].gain_db, 36.0);
  // The report rounds -19.004 to -19.0 and the change to -1.0, but the clip gets the unrounded -20
  // + 19.004 = -0.996.
  EXPECT_NEAR(tracks[3].clips[0].gain_db, -0.996, 1e-9);
}

TEST_F(AnalysisCmds, MasterMatchLoudness) {
  EXPECT_EQ(h.err("master_match_loudness"), "missing number 'target_lufs'");
  cmdtest::Harness empty;
  EXPECT_EQ(empty.err("master_match_loudness", {{"target_lufs", -14}}), "the project is empty");

  const double mix = h.ok("analyze", {{"target", "master"}})["loudness"]["integrated_lufs"].get<double>();
  const std::size_t depth = h.undo_depth();
  // Asking for the loudness the mix already has must succeed on the first pass with no gain. The
  // ceiling of 3 dB is brought down to 0.
  const json r = h.ok("master_match_loudness", {{"target_lufs", mix}, {"ceiling_db", 3}});
  EXPECT_EQ(r["pass"], 1);
  EXPECT_EQ(r["note"], "on target");
  EXPECT_EQ(r["ceiling_db"], 0.0);
  EXPECT_EQ(r["limiter_gain_db"], 0.0);
  // A copy of the chain, so the commands that follow do not change what is checked here.
  const auto chain = h.engine->project().master.chain;
  ASSERT_EQ(chain.size(), 1u);
  EXPECT_EQ(chain[0].type, "limiter");
  // Adding the limiter and setting it make one undo step together, however many passes it takes.
  EXPECT_EQ(h.undo_depth(), depth + 1);
  // Another level takes more than one gain pass and lands within 0.3 LU under the
  // default ceiling; far out of reach stops at the limiter's 24 dB and says so.
  const json quieter = h.ok("master_match_loudness", {{"target_lufs", mix - 6}});
  EXPECT_GE(quieter["pass"].get<int>(), 2);
  EXPECT_EQ(quieter["note"], "on target");
  EXPECT_EQ(quieter["ceiling_db"], -1.0);
  EXPECT_NEAR(quieter["limiter_gain_db"].get<double>(), -6.0, 0.3);
  EXPECT_NEAR(quieter["integrated_lufs"].get<double>(), mix - 6, 0.3);
  // The default ceiling is -1 dB, and the check leaves 0.01 dB of room above it.
  EXPECT_LE(quieter["true_peak_dbtp"].get<double>(), -0.99);
  const json far = h.ok("master_match_loudness", {{"target_lufs", mix + 40}});
  EXPECT_EQ(far["limiter_gain_db"], 24.0);
  EXPECT_EQ(
      far["note"],
      "could not reach the target within the limiter's range — the mix may need level or compression first");
  EXPECT_EQ(h.engine->project().master.chain.size(), 1u);

  // The limiter at the end is used again, not doubled.
  h.ok("master_match_loudness", {{"target_lufs", mix}, {"ceiling_db", -20}});
  EXPECT_EQ(h.engine->project().master.chain.size(), 1u);
  EXPECT_EQ(h.engine->project().master.chain[0].params.at("ceiling_db"), -12.0);

  // A silent mix is refused and leaves the project as it was.
  keep_only("trk_q");
  const std::string before = h.text();
  EXPECT_EQ(h.err("master_match_loudness", {{"target_lufs", -14}}), "the mix is silent");
  EXPECT_EQ(h.text(), before);
}

// A cancelled job's measuring commands fail with the render's words and change nothing:
// no clip gain, no limiter, no undo step.
TEST_F(AnalysisCmds, CancelledMeasuringLeavesNoTrace) {
  util::JobStop stop;
  // The stop is requested before the commands start, so they meet it in their first render.
  stop.requested = true;
  util::set_job_stop(&stop);
  const std::string before = h.text();
  const std::size_t depth = h.undo_depth();
  for (const auto& [name, args] : {std::pair<const char*, json>{"mix_gain_stage", json::object()},
                                   {"master_match_loudness", {{"target_lufs", -14}}}}) {
    EXPECT_EQ(h.err(name, args), "render cancelled") << name;
    EXPECT_EQ(h.text(), before) << name;
    EXPECT_EQ(h.undo_depth(), depth) << name;
  }
  // The pointer refers to a local object. It must be cleared before the test ends, or later tests
  // would render with a stop that no longer exists.
  util::set_job_stop(nullptr);
}

TEST_F(AnalysisCmds, MixOverview) {
  const json r = h.ok("mix_overview");
  ASSERT_EQ(r["tracks"].size(), 4u);
  const json& vox = r["tracks"][0];
  EXPECT_EQ(vox["track"], "Vox");
  EXPECT_EQ(vox["kind"], "audio");
  EXPECT_EQ(vox["plays"], "0-2");
  EXPECT_NEAR(vox["lufs"].get<double>(), -6.7, 0.1);
  // The fixture leaves the faders alone, so the level at the fader equals the level before it. The
  // mono drop is 0 because both channels hold the same samples.
  EXPECT_EQ(vox["at_fader_lufs"], vox["lufs"]);
  EXPECT_EQ(vox["mono_drop_db"], 0.0);
  // A silent track has no level or play times, and the whole object is compared to prove it.
  EXPECT_EQ(r["tracks"][3], (json{{"track", "Quiet"}, {"kind", "audio"}, {"silent", true}}));
  ASSERT_TRUE(r["master"].is_object());
  EXPECT_TRUE(r["master"]["song_lufs"].is_number());

  // Names match in either case, and the entry that is not text is skipped without an error. An
  // empty list, as in the last check, selects no tracks, which differs from giving no list.
  const json only = h.ok("mix_overview", {{"tracks", {"DRUMS", 5}}});
  ASSERT_EQ(only["tracks"].size(), 1u);
  EXPECT_EQ(only["tracks"][0]["track"], "Drums");
  EXPECT_TRUE(h.ok("mix_overview", {{"tracks", json::array()}})["tracks"].empty());
}

// The overview's "flags" keeps the report's flag ids in order, without the noise flag.
TEST(MixOverviewFlags, IdsOfTheReportWithoutNoisy) {
  struct Case {
    const char* what;
    const char* report;
    const char* want;
  };
  // Reports and results are both parsed before comparing, so spacing does not matter but order
  // does. A report with no "flags" key at all gives an empty list.
  const Case cases[] = {
      {"no flags", R"({"loudness": {}})", "[]"},
      {"in order, noisy left out",
       R"({"flags": [{"id": "clipping"}, {"id": "noisy", "text": "hiss"}, {"id": "dc_offset"}]})",
       R"(["clipping", "dc_offset"])"},
      {"an entry without an id", R"({"flags": [{"text": "no id"}, {"id": "muddy"}]})", R"(["muddy"])"},
      {"only noisy", R"({"flags": [{"id": "noisy"}]})", "[]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(overview_cmd::flag_ids(json::parse(c.report)), json::parse(c.want)) << c.what;
}

// Where a signal plays, in whole seconds: active seconds are over -65 dB and within 35 dB of
// the loudest; gaps of up to two seconds are bridged; "plays" counts from the render's start.
TEST(MixOverviewPlays, StretchesAndTheirText) {
  // The low rate keeps the signals small. The literal 8000 in the helper and the loops below must
  // stay equal to it, or the seconds would no longer line up.
  constexpr float k_h = 8000.0f;
  // A tone in the listed seconds of a render `seconds` long, silence elsewhere.
  const auto render = [&](std::size_t seconds, std::initializer_list<std::pair<std::size_t, std::size_t>> on,
                          float amp = 0.5f) {
    std::vector<float> out(seconds * 8000, 0.0f);
    for (const auto& [a, e] : on)
      for (std::size_t i = a * 8000; i < e * 8000 && i < out.size(); ++i)
        out[i] = amp * static_cast<float>(std::sin(0.3 * static_cast<double>(i)));
    return out;
  };
  using Stretches = std::vector<std::pair<std::size_t, std::size_t>>;
  struct Case {
    const char* what;
    std::vector<float> signal;
    Stretches want;
  };
  std::vector<float> quiet_tail = render(20, {{0, 10}});
  for (std::size_t i = 10 * 8000; i < quiet_tail.size(); ++i)
    quiet_tail[i] = 0.01f;  // -40 dB, 31 under the tone
  // The first two cases differ by one second of gap, 10 to 12 against 10 to 13, which is where
  // bridging stops. 3999 samples are one short of half a second. In the -70 dB case every second
  // is the loudest there is, so only the absolute limit can rule them out.
  const Case cases[] = {
      {"a two-second gap is bridged", render(22, {{0, 10}, {12, 21}}), {{0, 21}}},
      {"a three-second gap splits", render(22, {{0, 10}, {13, 21}}), {{0, 10}, {13, 21}}},
      {"under half a second", std::vector<float>(3999, 0.5f), {}},
      {"every second at -70 dB", render(5, {{0, 5}}, 0.0004f), {}},
      {"within 35 dB of the loudest", quiet_tail, {{0, 20}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(overview_cmd::active(c.signal, c.signal, k_h), c.want) << c.what;
  }

  const auto tone = render(22, {{0, 10}, {13, 21}});
  // The offset is added first and the result cut to whole seconds: 0 + 30.7 prints as 30 and 13 +
  // 30.7 as 43. Rounding would have given 31 and 44.
  EXPECT_EQ(overview_cmd::entry(tone, tone, k_h, 30.7).value()["plays"], "30-40, 43-51");
  EXPECT_FALSE(overview_cmd::entry(std::vector<float>(3999), std::vector<float>(3999), k_h, 0.0).has_value());
  // The gaps are three seconds long, so the nine stretches stay apart. The text lists eight and
  // ends in dots for the rest.
  const auto nine =
      render(36, {{0, 1}, {4, 5}, {8, 9}, {12, 13}, {16, 17}, {20, 21}, {24, 25}, {28, 29}, {32, 33}});
  EXPECT_EQ(overview_cmd::entry(nine, nine, k_h, 0.0).value()["plays"],
            "0-1, 4-5, 8-9, 12-13, 16-17, 20-21, 24-25, 28-29, ...");
}

// The shift search: noise 2 ms later in "b" lines up at +96 samples at 48 kHz; a range that
// leaves that shift out, or no range at all, keeps the unshifted answer.
TEST(PhaseCompare, ShiftSearchAndFarMics) {
  constexpr std::int64_t k_delay = 96, k_r = 480;
  // 96 samples longer than the spans, so that both can be 48000 long with their starts 96 apart.
  const std::vector<float> src = test_signals::noise(48000 + k_delay, 0.5, 7);
  // a[i] is src[i + 96] and b[i] is src[i], so what a holds at i comes in b at i + 96. Both spans
  // look into src, which must outlive them.
  const std::span<const float> a(src.data() + k_delay, 48000), b(src.data(), 48000);
  const phase_cmd::Comparison both = phase_cmd::compare_in(a, b, -k_r, k_r);
  // Noise has almost nothing in common with itself 96 samples away, so the unshifted figure is
  // near 0 while the shifted one is near 1.
  EXPECT_LT(std::fabs(both.correlation), 0.05);
  EXPECT_EQ(both.best_shift, k_delay);
  EXPECT_GT(both.correlation_at_best, 0.95);
  const phase_cmd::Comparison earlier_only = phase_cmd::compare_in(a, b, -k_r, 0);
  EXPECT_LE(earlier_only.best_shift, 0);
  EXPECT_LT(std::fabs(earlier_only.correlation_at_best), 0.05);
  // A start above the end makes the range empty, which must leave shift 0 and the plain
  // correlation, not an unset result.
  const phase_cmd::Comparison none = phase_cmd::compare_in(a, b, 1, 0);
  EXPECT_EQ(none.best_shift, 0);
  EXPECT_EQ(none.correlation_at_best, none.correlation);

  // "OH" counts in either case when it stands alone, set off by a space, an underscore or the end
  // of the name. "Ohm Bass" merely begins with the same letters and is not a far mic.
  const std::pair<const char*, bool> names[] = {
      {"Room L", true},   {"Kick In", false}, {"Overheads", true},  {"OH_L", true},      {"Kit Oh", true},
      {"drums_oh", true}, {"Ambience", true}, {"Snare Top", false}, {"Ohm Bass", false}, {"Bass DI", false},
  };
  for (const auto& [name, far] : names) EXPECT_EQ(phase_cmd::is_far_mic(name), far) << name;
}

TEST_F(AnalysisCmds, PhaseCheck) {
  const json same = h.ok("phase_check", {{"a", "Vox"}, {"b", "Vox"}});
  EXPECT_EQ(same["correlation"], 1.0);
  EXPECT_EQ(same["best_shift_ms"], 0.0);
  EXPECT_EQ(same["advice"], "they add together as they are: leave them");
  EXPECT_EQ(same["compared_s"], "0-2");
  const json flip = h.ok("phase_check", {{"a", "Vox"}, {"b", "Vox Flip"}});
  EXPECT_EQ(flip["correlation"], -1.0);
  // The inverted track cancels the sum completely, so the level has no meaningful exact value and
  // is only checked to lie far down.
  EXPECT_LT(flip["sum_vs_flip_db"].get<double>(), -100.0);
  // The advice names the second track as the one to flip, so swapping a and b would change the
  // text.
  EXPECT_EQ(flip["advice"],
            "they are cancelling: flip the polarity of one (fx_add utility with polarity 1 on 'Vox Flip')");
  EXPECT_EQ(h.err("phase_check", {{"a", "Vox"}}), "b is required: a track id or name");
  EXPECT_EQ(h.err("phase_check", {{"a", "Vox"}, {"b", "Quiet"}}),
            "one of those tracks is silent where the other plays");
  // The tracks do overlap, but the 0.4 s asked for is too short to compare.
  EXPECT_EQ(h.err("phase_check", {{"a", "Vox"}, {"b", "Vox"}, {"start", 0}, {"end", 0.4}}),
            "those two tracks do not overlap for long enough to compare");
}

}  // namespace
