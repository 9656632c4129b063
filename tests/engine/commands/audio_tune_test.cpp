// audio_tune through Engine::command: a sung line with notes off the key is tuned toward it,
// settings and note edits are kept on the clip and replace (not stack on) the previous ones,
// and every refusal leaves the project alone.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/commands/tune_source.h"
#include "tests/engine/commands/clip_audio_fixture.h"
#include "tests/support/signals.h"

namespace {

using clip_audio_test::ClipAudio;
using clip_audio_test::Json;
using clip_audio_test::with_clip;
using test_support::k_rate;

// Harmonic tones at fractional MIDI pitches, 0.5 s each with 10 ms fades and 0.15 s of
// silence after each, like a plain sung line.
std::vector<float> sung_line(std::initializer_list<double> pitches) {
  const auto each = static_cast<std::size_t>(0.5 * k_rate);
  const auto gap = static_cast<std::size_t>(0.15 * k_rate);
  const auto fade = static_cast<std::size_t>(0.01 * k_rate);
  std::vector<float> x;
  for (double midi : pitches) {
    const double hz = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    for (std::size_t i = 0; i < each; ++i) {
      const double g = std::min({1.0, double(i) / double(fade), double(each - i) / double(fade)});
      const double ph = 2 * std::numbers::pi * hz * double(i) / k_rate;
      x.push_back(
          static_cast<float>(0.3 * g * (std::sin(ph) + 0.3 * std::sin(2 * ph) + 0.1 * std::sin(3 * ph))));
    }
    x.insert(x.end(), gap, 0.0f);
  }
  return x;
}

struct AudioTune : ClipAudio {
  // A4 35 cents sharp, G4 in tune, B4 30 cents sharp, in C major, from 1 s on the timeline.
  void SetUp() override {
    ClipAudio::SetUp();
    const auto x = sung_line({69.35, 67.0, 71.3});
    place("clip_t", "ast_t", {x, x}, 1.0);
  }
  model::TuneState tune() { return clip("clip_t").tune.value_or(model::TuneState{}); }
};

TEST_F(AudioTune, MovesTheNotesTowardTheKey) {
  const Json r = changes("audio_tune", {{"clip", "clip_t"}, {"strength", 1}});
  EXPECT_EQ(r["settings"], (Json{{"key", "C major"}, {"formant", 0.0}, {"note_edits", 0}}));
  EXPECT_EQ(r["notes"], 3);
  EXPECT_EQ(r["notes_changed"], 2);
  EXPECT_EQ(r["notes_left_alone"], 1);
  EXPECT_NEAR(r["mean_cents_off_before"].get<double>(), (35 + 0 + 30) / 3.0, 3);
  ASSERT_TRUE(r["mean_cents_off_after_measured"].is_number());
  EXPECT_LT(r["mean_cents_off_after_measured"].get<double>(), 8);
  ASSERT_EQ(r["largest_moves"].size(), 2u);
  EXPECT_EQ(r["largest_moves"][0]["index"], 0);
  EXPECT_EQ(r["largest_moves"][0]["from"], "A4");
  EXPECT_NEAR(r["largest_moves"][0]["moved_cents"].get<double>(), -35, 4);
  EXPECT_EQ(r["largest_moves"][1]["index"], 2);
  EXPECT_EQ(r["largest_moves"][1]["from"], "B4");
  EXPECT_NEAR(r["largest_moves"][1]["moved_cents"].get<double>(), -30, 4);
  EXPECT_EQ(r["rendered_from"],
            "the take as recorded (settings and note edits replace the previous ones; they do not stack)");
  EXPECT_EQ(r["undo_with"], "clip_revert restores the original take");

  const model::Clip c = clip("clip_t");
  ASSERT_TRUE(c.asset);
  EXPECT_NE(*c.asset, "ast_t");
  EXPECT_EQ(engine->project().assets.at(*c.asset).name, "Take tuned");
  EXPECT_EQ(c.offset, 0.0);
  EXPECT_EQ(c.original_asset, "ast_t");
  EXPECT_EQ(c.original_offset, 0.0);
  ASSERT_TRUE(c.tune);
  EXPECT_EQ(c.tune->source_asset, "ast_t");
  EXPECT_EQ(c.tune->source_length, c.length);
  EXPECT_EQ(c.tune->strength, 1.0);
  EXPECT_EQ(c.tune->drift, 0.4);  // the defaults for what was not given
  EXPECT_EQ(heard("clip_t")[0].size(), asset_audio("ast_t")[0].size());

  // The pitch report reads the tuned clip from the take as recorded too, so its note indexes
  // are the ones audio_tune's edits name, and each note says what it becomes now.
  const Json report = ok("pitch_notes", {{"clip", "clip_t"}});
  EXPECT_EQ(report["source"], "the take as recorded; `now` shows each note after this clip's current edits");
  ASSERT_EQ(report["notes"].size(), 3u);
  EXPECT_NEAR(report["notes"][0]["sung_midi"].get<double>(), 69.35, 0.03);
  EXPECT_NEAR(report["notes"][0]["now"]["midi"].get<double>(), 69.0, 0.03);

  changes("clip_revert", {{"clip", "clip_t"}});
  EXPECT_EQ(clip("clip_t").asset, "ast_t");
  EXPECT_FALSE(clip("clip_t").tune);
}

TEST_F(AudioTune, CallsReplaceInsteadOfStacking) {
  const Json first =
      ok("audio_tune", {{"clip", "clip_t"}, {"strength", 0.5}, {"key", "D"}, {"scale", "dorian"}});
  const std::string first_asset = *clip("clip_t").asset;
  // Without arguments: the kept settings, rendered again from the take as recorded.
  const Json second = changes("audio_tune", {{"clip", "clip_t"}});
  EXPECT_EQ(second["mean_cents_off_before"], first["mean_cents_off_before"]);
  EXPECT_EQ(second["settings"]["key"], "D dorian");
  const model::Clip c = clip("clip_t");
  EXPECT_NE(*c.asset, first_asset);
  EXPECT_EQ(c.original_asset, "ast_t");
  EXPECT_EQ(c.tune->strength, 0.5);
  EXPECT_EQ(c.tune->source_asset, "ast_t");

  // Moving the clip's content ends the carrying on: defaults, and the audio it plays now.
  with_clip(*engine, "clip_t", [](model::Clip& moved) { moved.offset = 0.01; });
  ok("audio_tune", {{"clip", "clip_t"}});
  const model::Clip fresh = clip("clip_t");
  EXPECT_EQ(fresh.tune->strength, 0.85);
  EXPECT_EQ(fresh.tune->key, "C");
  EXPECT_EQ(fresh.tune->source_asset, *c.asset);
  EXPECT_EQ(fresh.tune->source_offset, 0.01);
  EXPECT_EQ(fresh.original_asset, "ast_t");  // the first source stays for clip_revert

  // An offset within a microsecond of 0, as edits leave it, still carries the tuning on.
  ok("audio_tune", {{"clip", "clip_t"}, {"strength", 0.7}});
  with_clip(*engine, "clip_t", [](model::Clip& nudged) { nudged.offset = 5e-7; });
  ok("audio_tune", {{"clip", "clip_t"}});
  EXPECT_EQ(clip("clip_t").tune->strength, 0.7);
  EXPECT_EQ(clip("clip_t").tune->source_asset, fresh.tune->source_asset);
}

TEST_F(AudioTune, SettingsAreClamped) {
  ok("audio_tune", {{"clip", "clip_t"},
                    {"strength", 1.5},
                    {"drift", -1},
                    {"vibrato", 5},
                    {"tolerance_cents", 150},
                    {"speed_ms", 0},
                    {"formant", -20}});
  model::TuneState t = tune();
  EXPECT_EQ(t.strength, 1.0);
  EXPECT_EQ(t.drift, 0.0);
  EXPECT_EQ(t.vibrato, 2.0);
  EXPECT_EQ(t.tolerance_cents, 100.0);
  EXPECT_EQ(t.speed_ms, 1.0);
  EXPECT_EQ(t.formant, -12.0);
  // Values of another type are ignored.
  ok("audio_tune", {{"clip", "clip_t"}, {"strength", "max"}, {"formant", true}, {"key", 7}});
  t = tune();
  EXPECT_EQ(t.strength, 1.0);
  EXPECT_EQ(t.formant, -12.0);
  EXPECT_EQ(t.key, "C");
}

TEST_F(AudioTune, NoteEdits) {
  using Edits = std::vector<model::NoteEdit>;
  const double note1_start = ok("pitch_notes", {{"clip", "clip_t"}})["notes"][1]["start"].get<double>();
  struct Case {
    const char* what;
    Json args;
    Edits edits;
  };
  const Case cases[] = {
      {"a forced pitch by name",
       {{"notes", {{{"index", 1}, {"pitch", "A3"}}}}},
       {{.index = 1, .pitch = 57.0}}},
      {"shifts are clamped",
       {{"notes", {{{"index", 1}, {"start_shift", 5}}}}},
       {{.index = 1, .start_shift = 2.0}}},
      {"a pitch far out of range is kept as given",
       {{"notes", {{{"index", 1}, {"pitch", 1e300}}}}},
       {{.index = 1, .pitch = 1e300}}},
      {"null pitch alone leaves no edit", {{"notes", {{{"index", 1}, {"pitch", nullptr}}}}}, {}},
      {"sorted by index",
       {{"notes", {{{"index", 2}, {"pitch", 72}}, {{"index", 0}, {"end_shift", -0.05}}}}},
       {{.index = 0, .end_shift = -0.05}, {.index = 2, .pitch = 72.0}}},
      {"shift wins over start",
       {{"notes", {{{"index", 1}, {"start", 0.0}, {"start_shift", 0.02}}}}},
       {{.index = 1, .start_shift = 0.02}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json args = c.args;
    args["clip"] = "clip_t";
    const Json r = changes("audio_tune", args);
    EXPECT_EQ(tune().notes, c.edits);
    EXPECT_EQ(r["settings"]["note_edits"], c.edits.size());
    undo();
  }

  // A start in timeline seconds becomes a shift from where the note was sung.
  ok("audio_tune", {{"clip", "clip_t"}, {"notes", {{{"index", 1}, {"start", note1_start + 0.05}}}}});
  ASSERT_EQ(tune().notes.size(), 1u);
  EXPECT_NEAR(tune().notes[0].start_shift, 0.05, 0.0006);
  // Edits are kept across calls; clear drops one; reset_notes drops all before the new ones.
  ok("audio_tune", {{"clip", "clip_t"}, {"notes", {{{"index", 2}, {"pitch", 71}}}}});
  EXPECT_EQ(tune().notes.size(), 2u);
  ok("audio_tune", {{"clip", "clip_t"}, {"notes", {{{"index", 2}, {"clear", true}, {"pitch", 60}}}}});
  ASSERT_EQ(tune().notes.size(), 1u);
  EXPECT_EQ(tune().notes[0].index, 1u);
  ok("audio_tune", {{"clip", "clip_t"}, {"notes", {{{"index", 0}, {"pitch", 69}}}}});
  ok("audio_tune", {{"clip", "clip_t"}, {"reset_notes", true}, {"notes", {{{"index", 1}, {"pitch", 60}}}}});
  EXPECT_EQ(tune().notes, (Edits{{.index = 1, .pitch = 60.0}}));
}

TEST_F(AudioTune, Refusals) {
  place("clip_noise", "ast_noise", {test_signals::noise(48000, 0.3)});
  place("clip_quiet", "ast_quiet", {std::vector<float>(48000, 0.0f)});
  place("clip_takes", "ast_takes", {std::vector<float>(4800, 0.1f)});
  with_clip(*engine, "clip_takes", [](model::Clip& c) { c.takes = takes::TakeGroup{}; });
  place("clip_bare", "ast_bare", {std::vector<float>(4800, 0.1f)});
  with_clip(*engine, "clip_bare", [](model::Clip& c) { c.asset.reset(); });
  place("clip_gone", "ast_gone", {std::vector<float>(4800, 0.1f)});
  with_clip(*engine, "clip_gone", [](model::Clip& c) { c.asset = "ast_never_loaded"; });
  const std::string no_pitch =
      "no clear pitch found — note editing needs a single-note source (one voice or instrument), not chords "
      "or "
      "drums";
  const std::string no_index = "each entry in notes needs an index (from pitch_notes)";
  const auto notes = [](Json entries) { return Json{{"clip", "clip_t"}, {"notes", std::move(entries)}}; };
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "missing 'clip'"},
      {{{"clip", "nope"}}, "no clip 'nope'"},
      {{{"clip", "clip_midi"}}, "that is a MIDI clip; this needs an audio clip"},
      {{{"clip", "clip_takes"}},
       "this clip is a take group — finish the comp and flatten it (takes_flatten) before note-level tuning"},
      {{{"clip", "clip_bare"}}, "clip has no audio"},
      {{{"clip", "clip_gone"}}, "audio for this clip is not loaded"},
      {{{"clip", "clip_t"}, {"key", "H"}}, "unknown key 'H'"},
      {{{"clip", "clip_quiet"}}, no_pitch},
      {{{"clip", "clip_noise"}}, no_pitch},
      {notes({{{"pitch", 60}}}), no_index},
      {notes({{{"index", -1}}}), no_index},
      {notes({{{"index", 1.5}}}), no_index},
      {notes({"x"}), no_index},
      {notes({{{"index", 99}}}), "note index 99 does not exist — this clip has 3 notes (see pitch_notes)"},
      {notes({{{"index", 2}, {"pitch", true}}}), "pitch must be a note name or MIDI number"},
      {notes({{{"index", 2}, {"pitch", "H2"}}}), "cannot read pitch 'H2' — use e.g. \"A3\" or a MIDI number"},
      {notes({{{"index", 2}, {"pitch", "nan"}}}),
       "cannot read pitch 'nan' — use e.g. \"A3\" or a MIDI number"},
      {notes({{{"index", 2}, {"pitch", "-inf"}}}),
       "cannot read pitch '-inf' — use e.g. \"A3\" or a MIDI number"},
      {notes({{{"index", 2}, {"pitch", "1e99"}}}),
       "cannot read pitch '1e99' — use e.g. \"A3\" or a MIDI number"},
      // A bad entry after a good one still refuses the whole call.
      {notes({{{"index", 0}, {"pitch", 69}}, {{"index", 7}}}),
       "note index 7 does not exist — this clip has 3 notes (see pitch_notes)"},
  };
  for (const auto& [args, error] : cases) fails("audio_tune", args, error);
}

// A clip tuned before reads its take as recorded at the same whole frames as the first tuning
// read the clip: both ends truncated, the end kept within the take.
TEST_F(AudioTune, CarriedOnTuningCutsTheTakeAtWholeFrames) {
  std::vector<float> ramp(4000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
  place("clip_r", "ast_r", {ramp, ramp});
  struct Case {
    double offset_frames, length_frames;
    std::size_t first, count;
  };
  const Case cases[] = {
      {100.7, 1000.6, 100, 1001},
      {100.2, 1000.9, 100, 1001},
      {0.6, 500.6, 0, 501},
      {3989.5, 100.0, 3989, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset_frames);
    const double length = c.length_frames / k_rate;
    with_clip(*engine, "clip_r", [&](model::Clip& tuned) {
      tuned.length = length;
      tuned.tune = model::TuneState{};
      tuned.tune->source_asset = "ast_r";
      tuned.tune->source_offset = c.offset_frames / k_rate;
      tuned.tune->source_length = length;
    });
    auto state = engine->lock_state();
    const auto got =
        commands::clip_audio_for_tuning(*state, *engine::clip_by_id(state->project, "clip_r").value());
    ASSERT_TRUE(got);
    ASSERT_TRUE(got->state);
    ASSERT_EQ(got->channels.size(), 2u);
    for (const auto& ch : got->channels) {
      ASSERT_EQ(ch.size(), c.count);
      EXPECT_EQ(ch.front(), static_cast<float>(c.first));
    }
  }
}

}  // namespace
