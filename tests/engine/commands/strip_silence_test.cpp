// audio_strip_silence through Engine::command: one clip per sounding region, windows onto the
// same audio with short fades, in the clip's place in its track.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/commands/clip_audio_fixture.h"
#include "tests/support/signals.h"

namespace {

using clip_audio_test::ClipAudio;
using clip_audio_test::Json;
using clip_audio_test::with_clip;
using test_support::k_rate;

// Silence with a 220 Hz tone (peak 0.5) over each (from, to) span, in seconds.
std::vector<float> tones_at(double seconds, std::initializer_list<std::pair<double, double>> spans) {
  // The length is cut down to whole samples, and each span has to end within it: 1.0 s starting at
  // 0.5 s fits a 4.5 s buffer, while a tone running past `seconds` would be copied beyond the end
  // of x.
  std::vector<float> x(static_cast<std::size_t>(seconds * k_rate), 0.0f);
  for (const auto& [from, to] : spans) {
    const std::vector<float> tone = test_signals::sine(220, k_rate, to - from, 0.5);
    std::copy(tone.begin(), tone.end(), x.begin() + static_cast<std::ptrdiff_t>(from * k_rate));
  }
  return x;
}

struct StripSilence : ClipAudio {
  // Neighbours before and after, so the pieces must land in the clip's place.
  void SetUp() override {
    // The base set-up goes first because place() relies on the engine and project it prepares.
    // clip_a then lies first on the track, ahead of what a test places later.
    ClipAudio::SetUp();
    place("clip_a", "ast_a", {std::vector<float>(4800, 0.5f)}, 0.0);
  }
};

TEST_F(StripSilence, CutsAtTheGapsAndKeepsThePadding) {
  // Sound 0.5–1.5 s and 2.5–3.0 s of a 4.5 s asset; the clip shows it from 0.5 s at 10 s.
  const auto x = tones_at(4.5, {{0.5, 1.5}, {2.5, 3.0}});
  // The arguments after the channels are start, offset and length, so the clip covers 0.5–4.5 s of
  // the asset and the tones fall at 0–1.0 s and 2.0–2.5 s within the clip.
  place("clip_s", "ast_s", {x, x}, 10.0, 0.5, 4.0);
  place("clip_z", "ast_z", {std::vector<float>(4800, 0.5f)}, 20.0);
  // A tone peaking at 0.5 is about -6 dB and drops to about -9 dB here, which still counts as
  // sound. The gain also shows whether the new piece inherits the clip's settings.
  with_clip(*engine, "clip_s", [](model::Clip& c) { c.gain_db = -3; });
  const Json r = changes("audio_strip_silence", {{"clip", "clip_s"}});
  // Kept is 1.06 + 0.62 = 1.68 s, and the rest of the 4 s clip, 2.32 s, is removed.
  EXPECT_EQ(r, (Json{{"phrases", 2}, {"kept_seconds", 1.68}, {"removed_seconds", 2.32}}));

  const auto clips = engine->project().tracks[0].clips;
  ASSERT_EQ(clips.size(), 4u);
  EXPECT_EQ(clips[0].id, "clip_a");
  EXPECT_EQ(clips[3].id, "clip_z");
  const model::Clip& first = clips[1];
  const model::Clip& second = clips[2];
  EXPECT_EQ(first.id, "clip_s");
  // The first piece keeps the old id, so references to clip_s stay valid. Later pieces get a new
  // id, of which only the prefix can be tested.
  EXPECT_EQ(second.id.rfind("clip_", 0), 0u);
  EXPECT_NE(second.id, "clip_s");
  // Region 0 runs from the clip's start (padding cannot reach before it) to 1.0 s + 60 ms.
  EXPECT_DOUBLE_EQ(first.start, 10.0);
  EXPECT_DOUBLE_EQ(first.offset, 0.5);
  EXPECT_NEAR(first.length, 1.06, 1e-9);
  EXPECT_DOUBLE_EQ(first.fade_in, 0.008);
  EXPECT_DOUBLE_EQ(first.fade_out, 0.02);
  // The second tone starts 2.0 s into the clip; less 60 ms of padding that is 1.94 s, giving start
  // 11.94 and offset 0.5 + 1.94 = 2.44. With padding at both ends the length is 0.5 + 0.12 = 0.62.
  EXPECT_NEAR(second.start, 11.94, 1e-9);
  EXPECT_NEAR(second.offset, 2.44, 1e-9);
  EXPECT_NEAR(second.length, 0.62, 1e-9);
  EXPECT_EQ(second.gain_db, -3);
  EXPECT_EQ(second.asset, "ast_s");
}

TEST_F(StripSilence, GapsThatDoNotSplit) {
  struct Case {
    const char* what;
    std::vector<float> audio;
    Json args;
    std::size_t pieces;
  };
  // The 0.4 s gap closes when the two pads add up to it (2 x 200 ms) and stays open by 0.1 s with
  // 2 x 150 ms. In the last case the string "100" must not be read as 100 ms, since the 0.3 s gap
  // would then split at the default padding.
  const Case cases[] = {
      {"sound end to end", tones_at(1.0, {{0.0, 1.0}}), Json::object(), 1},
      {"gap shorter than min_silence_ms", tones_at(2.0, {{0.0, 0.8}, {1.1, 2.0}}), Json::object(), 1},
      {"longer gap, padded regions touch",
       tones_at(2.0, {{0.0, 0.8}, {1.2, 2.0}}),
       {{"min_silence_ms", 100}, {"pad_ms", 200}},
       1},
      {"longer gap, padding too short",
       tones_at(2.0, {{0.0, 0.8}, {1.2, 2.0}}),
       {{"min_silence_ms", 100}, {"pad_ms", 150}},
       2},
      {"arguments of another type take the defaults",
       tones_at(2.0, {{0.0, 0.8}, {1.1, 2.0}}),
       {{"min_silence_ms", "100"}},
       1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "clip_g" + std::to_string(++n);
    place(id, "ast_g" + std::to_string(n), {c.audio}, 1.0);
    Json args = c.args;
    args["clip"] = id;
    const Json r = changes("audio_strip_silence", args);
    EXPECT_EQ(r["phrases"], c.pieces);
    // A clip left in one piece keeps its place and length but still receives the short fades.
    if (c.pieces == 1) {
      const model::Clip one = clip(id);
      EXPECT_DOUBLE_EQ(one.start, 1.0);
      EXPECT_DOUBLE_EQ(one.offset, 0.0);
      EXPECT_NEAR(one.length, double(c.audio.size()) / k_rate, 1e-9);
      EXPECT_DOUBLE_EQ(one.fade_in, 0.008);
      EXPECT_DOUBLE_EQ(one.fade_out, 0.02);
      EXPECT_EQ(r["removed_seconds"], 0.0);
    }
    EXPECT_NEAR(r["removed_seconds"].get<double>() + r["kept_seconds"].get<double>(),
                double(c.audio.size()) / k_rate, 0.011);
  }
}

TEST_F(StripSilence, SettingsOutOfRange) {
  // Sound 0.5–1.0 s and 1.5–2.0 s of 2.5 s.
  const auto x = tones_at(2.5, {{0.5, 1.0}, {1.5, 2.0}});
  struct Case {
    const char* what;
    Json args;
    std::vector<std::pair<double, double>> pieces;  // (offset, length)
  };
  // The clip starts at asset time 0, so offsets equal tone times. 1e30 is far outside the range of
  // a 64-bit integer, so it has to be limited before any conversion to a count of samples or
  // windows. A silence setting that never splits still trims the ends: 0.5–2.0 s stays as one
  // piece starting at 0.5 with 1.5 s of sound and gap, measured here against the listed length.
  const Case cases[] = {
      {"a pad below 0 is none", {{"pad_ms", -60}}, {{0.5, 0.5}, {1.5, 0.5}}},
      {"a pad past the ends reaches them", {{"pad_ms", 1e30}}, {{0.0, 2.5}}},
      {"a silence longer than the clip never splits",
       {{"min_silence_ms", 1e30}, {"pad_ms", 0}},
       {{0.5, 2.0}}},
      {"a silence below one window is one window",
       {{"min_silence_ms", -5}, {"pad_ms", 0}},
       {{0.5, 0.5}, {1.5, 0.5}}},
      {"every window is loud under an endless threshold", {{"threshold_db", -1e30}}, {{0.0, 2.5}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string id = "clip_r" + std::to_string(++n);
    place(id, "ast_r" + std::to_string(n), {x}, 0.0);
    Json args = c.args;
    args["clip"] = id;
    EXPECT_EQ(changes("audio_strip_silence", args)["phrases"], c.pieces.size());
    std::vector<std::pair<double, double>> got;
    const model::Project project = engine->project();
    for (const model::Clip& piece : project.tracks[0].clips) {
      // Pieces after the first have new ids, so the asset name, unique to each case, is what
      // gathers them. They are compared in track order.
      if (piece.asset == "ast_r" + std::to_string(n)) got.emplace_back(piece.offset, piece.length);
    }
    ASSERT_EQ(got.size(), c.pieces.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].first, c.pieces[i].first, 1e-9);
      EXPECT_NEAR(got[i].second, c.pieces[i].second, 1e-9);
    }
  }
}

TEST_F(StripSilence, Refusals) {
  const auto x = tones_at(2.0, {{0.5, 1.0}});
  place("clip_s", "ast_s", {x});
  place("clip_quiet", "ast_quiet", {x});
  // The same audio is cut without complaint at -3 dB elsewhere, so this refusal shows that the
  // level is judged after the clip's gain.
  with_clip(*engine, "clip_quiet", [](model::Clip& c) { c.gain_db = -60; });
  place("clip_bare", "ast_bare", {x});
  with_clip(*engine, "clip_bare", [](model::Clip& c) { c.asset.reset(); });
  const std::string below = "the whole clip is below the threshold — raise threshold_db";
  // clip_s peaks at about -6 dB, just under a threshold of -5 dB, so even its tone counts as
  // silence.
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "missing 'clip'"},
      {{{"clip", "nope"}}, "no clip 'nope'"},
      {{{"clip", "clip_midi"}}, "that is a MIDI clip; this needs an audio clip"},
      {{{"clip", "clip_bare"}}, "clip has no audio"},
      {{{"clip", "clip_quiet"}}, below},
      {{{"clip", "clip_s"}, {"threshold_db", -5}}, below},
  };
  for (const auto& [args, error] : cases) fails("audio_strip_silence", args, error);
}

}  // namespace
