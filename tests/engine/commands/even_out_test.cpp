// audio_level through Engine::command: the clip split into phrase clips whose gains move the
// sung phrases toward their typical level, breaths and noise left alone.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/commands/clip_audio_fixture.h"
#include "tests/support/signals.h"

namespace {

using clip_audio_test::ClipAudio;
using clip_audio_test::Json;
using clip_audio_test::with_clip;
using test_support::k_rate;

void put_at(std::vector<float>& x, const std::vector<float>& part, double at_s) {
  std::copy(part.begin(), part.end(), x.begin() + static_cast<std::ptrdiff_t>(at_s * k_rate));
}

struct EvenOut : ClipAudio {
  // Three 1 s sung phrases of a 220 Hz tone at peaks 0.4, 0.1 and 0.2 (the second 12 dB and
  // the third 6 dB under the first) and a 0.2 s breath of faint noise between the second and
  // the third, all apart by 0.5 s.
  void place_phrases(double gain_db) {
    std::vector<float> x(static_cast<std::size_t>(5.4 * k_rate), 0.0f);
    put_at(x, test_signals::sine(220, k_rate, 1.0, 0.4), 0.2);
    put_at(x, test_signals::sine(220, k_rate, 1.0, 0.1), 1.7);
    put_at(x, test_signals::noise(std::size_t(0.2 * k_rate), 0.01, 3), 3.2);
    put_at(x, test_signals::sine(220, k_rate, 1.0, 0.2), 3.9);
    place("clip_v", "ast_v", {x, x}, 2.0);
    with_clip(*engine, "clip_v", [&](model::Clip& c) { c.gain_db = gain_db; });
  }
  std::vector<double> gains() {
    std::vector<double> out;
    const model::Project project = engine->project();
    for (const model::Clip& c : project.tracks[0].clips) out.push_back(c.gain_db);
    return out;
  }
};

TEST_F(EvenOut, FullStrengthBringsEverySungPhraseToTheTypicalLevel) {
  place_phrases(2.0);
  const Json r = changes("audio_level", {{"clip", "clip_v"}, {"strength", 1}, {"max_change_db", 20}});
  EXPECT_EQ(r["phrases"], 4);
  EXPECT_EQ(r["sung_phrases"], 3);
  EXPECT_EQ(r["left_alone_as_breaths_or_noise"], 1);
  EXPECT_NEAR(r["phrase_level_spread_db_before"].get<double>(), 12.04, 0.05);
  EXPECT_EQ(r["phrase_level_spread_db_after"], 0.0);

  const auto clips = engine->project().tracks[0].clips;
  ASSERT_EQ(clips.size(), 4u);
  EXPECT_EQ(clips[0].id, "clip_v");
  // The typical level is the duration-weighted power mean: 3.58 dB under the loudest phrase.
  const std::vector<double> g = gains();
  EXPECT_NEAR(g[0], 2.0 - 3.58, 0.03);
  EXPECT_NEAR(g[1] - g[0], 12.04, 0.05);
  EXPECT_NEAR(g[3] - g[0], 6.02, 0.05);
  EXPECT_EQ(g[2], 2.0);  // the breath keeps its gain
  EXPECT_EQ(r["largest_boost_db"], std::round((g[1] - 2.0) * 100) / 100);
  EXPECT_EQ(r["largest_cut_db"], std::round((g[0] - 2.0) * 100) / 100);
  // Pieces: padded by 90 ms, fades of at most 10 ms in and 30 ms out.
  EXPECT_NEAR(clips[0].start, 2.11, 1e-9);
  EXPECT_NEAR(clips[0].offset, 0.11, 1e-9);
  EXPECT_NEAR(clips[0].length, 1.18, 1e-9);
  EXPECT_DOUBLE_EQ(clips[0].fade_in, 0.01);
  EXPECT_DOUBLE_EQ(clips[0].fade_out, 0.03);
  EXPECT_NEAR(clips[2].start, 5.11, 1e-9);
  EXPECT_NEAR(clips[2].length, 0.38, 1e-9);
}

TEST_F(EvenOut, StrengthAndLargestChange) {
  struct Case {
    const char* what;
    Json args;
    std::vector<double> changes;  // per piece, dB
  };
  // Levels relative to the typical one: +3.58, -8.46, -2.44 (and the breath).
  const Case cases[] = {
      {"defaults: 0.7 of the distance, at most 6 dB", Json::object(), {-2.51, 5.92, 0, 1.71}},
      {"strength 0 only splits", {{"strength", 0}}, {0, 0, 0, 0}},
      {"strength is clamped to 1", {{"strength", 3}, {"max_change_db", 20}}, {-3.58, 8.46, 0, 2.44}},
      {"a strength that is no number is 0.7", {{"strength", "all"}}, {-2.51, 5.92, 0, 1.71}},
      {"max_change_db counts by its size", {{"strength", 1}, {"max_change_db", -2}}, {-2, 2, 0, 2}},
  };
  place_phrases(0.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json args = c.args;
    args["clip"] = "clip_v";
    const Json r = changes("audio_level", args);
    const std::vector<double> g = gains();
    ASSERT_EQ(g.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(g[i], c.changes[i], 0.06) << i;
    if (c.args.value("strength", Json()) == Json(0)) {
      EXPECT_EQ(r["phrase_level_spread_db_before"], r["phrase_level_spread_db_after"]);
      EXPECT_EQ(r["largest_boost_db"], 0.0);
      EXPECT_EQ(r["largest_cut_db"], 0.0);
    }
    undo();
  }
}

TEST_F(EvenOut, NewGainsStayInRange) {
  place_phrases(35.0);
  ok("audio_level", {{"clip", "clip_v"}, {"strength", 1}, {"max_change_db", 20}});
  const std::vector<double> g = gains();
  EXPECT_NEAR(g[0], 35.0 - 3.58, 0.03);
  EXPECT_EQ(g[1], 36.0);
  EXPECT_EQ(g[3], 36.0);
}

TEST_F(EvenOut, ShortPhrasesAreMeasuredByTheirPower) {
  // Two 0.2 s tones of peak 0.5 (200 Hz, whole periods): with the 90 ms pads each piece is
  // 18240 samples holding 1200 of summed square, 10 log10(1200 / 18240) - 0.7 = -12.52 LUFS.
  std::vector<float> x(static_cast<std::size_t>(2.2 * k_rate), 0.0f);
  put_at(x, test_signals::sine(200, k_rate, 0.2, 0.5), 0.5);
  put_at(x, test_signals::sine(200, k_rate, 0.2, 0.5), 1.5);
  place("clip_short", "ast_short", {x});
  with_clip(*engine, "clip_short", [](model::Clip& c) { c.gain_db = 3; });
  const Json r = changes("audio_level", {{"clip", "clip_short"}});
  EXPECT_EQ(r, (Json{{"phrases", 2},
                     {"typical_level_lufs", -9.52},
                     {"sung_phrases", 2},
                     {"left_alone_as_breaths_or_noise", 0},
                     {"phrase_level_spread_db_before", 0.0},
                     {"phrase_level_spread_db_after", 0.0},
                     {"largest_boost_db", 0.0},
                     {"largest_cut_db", 0.0}}));
}

TEST_F(EvenOut, Refusals) {
  place("clip_one", "ast_one", {test_signals::sine(220, k_rate, 2.0, 0.3)});
  place_phrases(-60.0);
  std::vector<float> faint(static_cast<std::size_t>(2.0 * k_rate), 0.0f);
  put_at(faint, test_signals::sine(220, k_rate, 0.6, 0.0001), 0.1);
  put_at(faint, test_signals::sine(220, k_rate, 0.6, 0.0001), 1.2);
  place("clip_faint", "ast_faint", {faint});
  const std::string fewer = "found fewer than two phrases — nothing to even out (try a higher threshold_db)";
  const std::pair<Json, std::string> cases[] = {
      {Json::object(), "missing 'clip'"},
      {{{"clip", "nope"}}, "no clip 'nope'"},
      {{{"clip", "clip_midi"}}, "that is a MIDI clip; this needs an audio clip"},
      {{{"clip", "clip_one"}}, fewer},
      {{{"clip", "clip_v"}}, fewer},  // at -60 dB every window is silent
      {{{"clip", "clip_faint"}}, fewer},
      {{{"clip", "clip_faint"}, {"threshold_db", -100}}, "clip is silent"},
  };
  for (const auto& [args, error] : cases) fails("audio_level", args, error);
}

}  // namespace
