// clip_crossfade through Engine::command: the window, the curve, sample-exact edges, the
// played result across the join, and every refusal.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/commands/crossfade_cmd.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "tests/support/command_checks.h"
#include "tests/support/commands_engine.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using nlohmann::json;
using test_support::k_rate;

// Builds a small project directly in the engine's state, runs clip_crossfade and clip_to_new_track
// on it as commands, then reads the project back or bounces a track to check the join. SetUp
// stores the audio under asset ids, then lays out tracks for the ways two clips can meet: a cut in
// one recording, two recordings touching, a gap, one clip inside another, and a join with no spare
// audio. Commands name a clip by id alone, so the ids given there must stay unique across tracks.
// The neighbour test at the end needs no engine and builds its track by hand.
class Crossfades : public ::testing::Test {
 protected:
  void SetUp() override {
    tone_ = test_signals::sine(440, k_rate, 4.0, 0.5);
    // Passed by value, so tone_ keeps its samples for comparison with the bounce.
    put("ast_tone", tone_);
    // Constant signals make a fade easy to measure: the output divided by 0.5 is the sum of the
    // two gains at that moment.
    put("ast_dc_a", std::vector<float>(static_cast<std::size_t>(4 * k_rate), 0.5f));
    put("ast_dc_b", std::vector<float>(static_cast<std::size_t>(4 * k_rate), 0.5f));
    auto r = commands::edit(*engine_, [](engine::EngineState& s) -> commands::CmdResult {
      // The reference points into the tracks vector, and the next call may move its storage, so
      // fill one track before adding another.
      auto track = [&](const char* id) -> model::Track& {
        // The id is also the track's name, which is where the expected name "trk_cut copy" comes
        // from.
        model::Track t = model::Track::new_(model::TrackKind::audio, id, s.project.tracks.size());
        t.id = id;
        s.project.tracks.push_back(std::move(t));
        return s.project.tracks.back();
      };
      auto clip = [](model::Track& t, const char* id, const char* asset, double start, double len,
                     double offset) {
        model::Clip c = model::Clip::audio(id, asset, start, len);
        c.id = id;
        c.offset = offset;
        t.clips.push_back(std::move(c));
      };
      for (const char* a : {"ast_tone", "ast_dc_a", "ast_dc_b"}) {
        model::Asset asset;
        asset.id = a;
        asset.channels = 1;
        asset.sample_rate = 48000;
        asset.frames = 4 * 48000;
        asset.duration = 4.0;
        s.project.assets.insert_or_assign(a, asset);
      }
      // A cut: two pieces of one recording that meet at 1.0 s.
      model::Track& cut = track("trk_cut");
      clip(cut, "cut_a", "ast_tone", 0.0, 1.0, 0.0);
      // Offset equals start, so on this track timeline time and recording time are the same and a
      // bounced sample i can be compared with tone_[i].
      clip(cut, "cut_b", "ast_tone", 1.0, 1.0, 1.0);
      // Two recordings meeting at 1.0 s.
      model::Track& two = track("trk_two");
      clip(two, "two_a", "ast_dc_a", 0.0, 1.0, 0.0);
      clip(two, "two_b", "ast_dc_b", 1.0, 1.0, 0.0);
      // Far apart, nested, and on another track.
      model::Track& odd = track("trk_odd");
      clip(odd, "gap_a", "ast_tone", 0.0, 1.0, 0.0);
      // gap_a ends at 1.0 s, which leaves the 10 ms that the refusal message reports.
      clip(odd, "gap_b", "ast_tone", 1.01, 1.0, 0.0);
      // Runs from 0.2 to 0.5 s, wholly within gap_a.
      clip(odd, "inner", "ast_tone", 0.2, 0.3, 0.0);
      // Touching where one recording ends and the other begins: no audio to extend into.
      model::Track& butt = track("trk_butt");
      clip(butt, "butt_a", "ast_dc_a", 0.0, 4.0, 0.0);
      clip(butt, "butt_b", "ast_dc_b", 4.0, 1.0, 0.0);
      model::Track inst = model::Track::new_(model::TrackKind::instrument, "Keys", s.project.tracks.size());
      model::Clip midi = model::Clip::midi("m", {}, 0.0, 1.0);
      midi.id = "midi";
      inst.clips.push_back(std::move(midi));
      s.project.tracks.push_back(std::move(inst));
      return json::object();
    });
    ASSERT_TRUE(r.ok());
  }
  void put(const char* id, std::vector<float> x) {
    auto a = std::make_shared<graph::AudioSource>();
    a->channels = {std::move(x)};
    a->sample_rate = k_rate;
    engine_->put_audio(id, a);
  }
  json ok(json args) { return test_support::ok(*engine_, "clip_crossfade", args); }
  json ok_named(std::string_view name, json args) { return test_support::ok(*engine_, name, args); }
  std::string err(json args) { return test_support::err(*engine_, "clip_crossfade", args); }
  // The result refers into p, so p must outlive it. An unknown id throws, which fails the test at
  // once.
  const model::Track& track(const model::Project& p, const char* id) {
    for (const auto& t : p.tracks) {
      if (t.id == id) return t;
    }
    throw std::runtime_error("no track");
  }
  // Built anew for each test, so edits made by one test never reach the next.
  std::shared_ptr<engine::Engine> engine_ = test_support::commands_engine(k_rate);
  std::vector<float> tone_;
};

TEST_F(Crossfades, CutGetsEqualGainCentredAndPlaysSeamlessly) {
  const json r = ok({{"clip", "cut_a"}, {"length", 0.02}});
  // Both sides carry the same samples across the join, so gains that add up to one rebuild the
  // recording; equal power would swell to about 1.414 times half way.
  EXPECT_EQ(r["shape"], "equal_gain");
  EXPECT_EQ(r["left"], "cut_a");
  EXPECT_EQ(r["right"], "cut_b");
  // Whole samples: 0.99 s and 1.01 s.
  EXPECT_DOUBLE_EQ(r["start"].get<double>(), std::round(0.99 * k_rate) / k_rate);
  EXPECT_DOUBLE_EQ(r["end"].get<double>(), std::round(1.01 * k_rate) / k_rate);
  const model::Project p = engine_->project();
  const auto found = commands::crossfade::find(track(p, "trk_cut"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].left, "cut_a");
  EXPECT_FALSE(found[0].equal_power);
  // The right clip's audio stays where it was on the timeline: across the join the played
  // track is the original recording.
  auto played = engine_->bounce(std::string_view("trk_cut"), 0.0, 2.0);
  ASSERT_TRUE(played.ok());
  double worst = 0;
  // Compares from 40 ms before the 20 ms window to 40 ms after it, so a step at either edge of the
  // fade would show as well.
  for (std::size_t i = static_cast<std::size_t>(0.95 * k_rate); i < static_cast<std::size_t>(1.05 * k_rate);
       ++i) {
    worst = std::max(worst, double(std::abs(played->left[i] - tone_[i])));
  }
  EXPECT_LT(worst, 1e-4);
  // One undo step; length 0 removes it.
  const json removed = ok({{"clip", "cut_b"}, {"length", 0}});
  // Removal was asked for through the right-hand clip, yet left and right are still reported in
  // timeline order.
  EXPECT_EQ(removed, (json{{"left", "cut_a"}, {"right", "cut_b"}, {"length", 0.0}, {"removed", true}}));
  EXPECT_TRUE(commands::crossfade::find(track(engine_->project(), "trk_cut")).empty());
}

TEST_F(Crossfades, TwoRecordingsGetEqualPower) {
  // The left clip has 3 s of audio after it, the right none before it: the window moves
  // later, all of it inside the right clip's first 15 ms.
  const json r = ok({{"clip", "two_b"}});
  EXPECT_EQ(r["shape"], "equal_power");
  // Centred, the default 15 ms would run from 0.9925 to 1.0075 s and need 7.5 ms of two_b before
  // its offset of 0. Shifted, it runs from 1.0 to 1.015 s and draws only on spare audio of two_a.
  EXPECT_DOUBLE_EQ(r["start"].get<double>(), 1.0);
  EXPECT_NEAR(r["length"].get<double>(), 0.015, 1e-9);
  auto played = engine_->bounce(std::string_view("trk_two"), 0.0, 2.0);
  ASSERT_TRUE(played.ok());
  // Half way through, each side plays at about 0.707: the sum is 0.5 × 1.414.
  const auto mid = static_cast<std::size_t>(1.0075 * k_rate);
  EXPECT_NEAR(played->left[mid], 0.5 * std::sqrt(2.0), 0.01);
  // Outside the window each clip plays alone at its full level of 0.5.
  EXPECT_NEAR(played->left[static_cast<std::size_t>(0.5 * k_rate)], 0.5, 1e-6);
  EXPECT_NEAR(played->left[static_cast<std::size_t>(1.5 * k_rate)], 0.5, 1e-6);
  // The pair is already crossfaded here; a named shape replaces the one chosen automatically.
  EXPECT_EQ(ok({{"clip", "two_a"}, {"shape", "equal_gain"}})["shape"], "equal_gain");
}

TEST_F(Crossfades, TouchingClipsWithoutSpareAudioGetAButtJoin) {
  const json r = ok({{"clip", "butt_a"}});
  EXPECT_EQ(r["left"], "butt_a");
  EXPECT_EQ(r["right"], "butt_b");
  // A result only: the shapes a caller may name are auto, equal_power and equal_gain.
  EXPECT_EQ(r["shape"], "butt");
  EXPECT_EQ(r["note"], "neither clip has audio past the join, so each fades to silence there");
  EXPECT_NEAR(r["length"].get<double>(), 0.015, 1e-9);
  const model::Project p = engine_->project();
  const model::Track& t = track(p, "trk_butt");
  ASSERT_EQ(t.clips.size(), 2u);
  // Neither clip moves; each fades over half the length, with the equal-gain curve.
  EXPECT_DOUBLE_EQ(t.clips[0].length, 4.0);
  EXPECT_DOUBLE_EQ(t.clips[1].start, 4.0);
  // The reported 15 ms is split at the join, 0.015 / 2 = 0.0075 s on each side of 4.0 s.
  EXPECT_NEAR(t.clips[0].fade_out, 0.0075, 1e-9);
  EXPECT_NEAR(t.clips[1].fade_in, 0.0075, 1e-9);
  EXPECT_FALSE(t.clips[0].fade_out_power);
  EXPECT_FALSE(t.clips[1].fade_in_power);
}

TEST_F(Crossfades, RefusalsChangeNothing) {
  // The whole project as text, so that a change in any field it lists shows up, even one made
  // before a late refusal.
  const std::string before = engine_->command("project_get", json::object())->dump();
  const std::pair<json, const char*> cases[] = {
      {json::object(), "missing `clip`"},
      {{{"clip", "nope"}}, "no clip 'nope'"},
      {{{"clip", "midi"}}, "crossfades are for audio clips"},
      {{{"clip", "cut_a"}, {"with", "nope"}}, "no clip 'nope'"},
      {{{"clip", "cut_a"}, {"with", "two_b"}}, "the two clips must be on the same track"},
      {{{"clip", "cut_a"}, {"with", "cut_a"}}, "crossfade two different audio clips"},
      {{{"clip", "gap_a"}, {"with", "gap_b"}}, "the clips are 10 ms apart; move them together to crossfade"},
      {{{"clip", "gap_a"}, {"with", "inner"}}, "one clip lies inside the other; nothing to crossfade"},
      {{{"clip", "cut_a"}, {"shape", "Equal_Power"}},
       "unknown shape 'Equal_Power': auto, equal_power or equal_gain"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(err(args), message) << args.dump();
  EXPECT_EQ(engine_->command("project_get", json::object())->dump(), before);
}

TEST_F(Crossfades, ClipToNewTrackMovesOrCopies) {
  const std::size_t tracks = engine_->project().tracks.size();
  // The negative start is held at 0, and the name loses its outer spaces but keeps the inner one.
  const json moved = ok_named("clip_to_new_track", {{"clip", "cut_b"}, {"start", -3}, {"name", " Lead 2 "}});
  // A move keeps the clip's id; the copy further down gets a new one.
  EXPECT_EQ(moved["clip"], "cut_b");
  EXPECT_EQ(moved["name"], "Lead 2");
  model::Project p = engine_->project();
  ASSERT_EQ(p.tracks.size(), tracks + 1);
  EXPECT_EQ(p.tracks.back().id, moved["track"]);
  ASSERT_EQ(p.tracks.back().clips.size(), 1u);
  EXPECT_DOUBLE_EQ(p.tracks.back().clips[0].start, 0.0);
  EXPECT_EQ(track(p, "trk_cut").clips.size(), 1u);
  const json copied = ok_named("clip_to_new_track", {{"clip", "cut_a"}, {"copy", true}, {"name", "   "}});
  EXPECT_NE(copied["clip"], "cut_a");
  EXPECT_EQ(copied["name"], "trk_cut copy");
  p = engine_->project();
  // Still one clip: cut_b left with the move, and copying leaves cut_a in place.
  EXPECT_EQ(track(p, "trk_cut").clips.size(), 1u);
  EXPECT_EQ(p.tracks.back().clips[0].asset, "ast_tone");
  // Calls the engine directly because err() is tied to clip_crossfade.
  auto r = engine_->command("clip_to_new_track", json::object());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "missing `clip`");
}

TEST_F(Crossfades, ClipToNewTrackTrimsTheNameOfAnyWhiteSpace) {
  // The no-break space and U+3000 take several bytes in UTF-8, so trimming byte by byte with
  // isspace would not do. A name of nothing but white space counts as none and gets the default.
  const struct {
    const char* given;
    const char* want;
  } cases[] = {
      {"\vLead 2\f", "Lead 2"},
      {"\u00a0Lead 2\u3000", "Lead 2"},
      {"\v\f\u00a0", "trk_cut copy"},
  };
  for (const auto& c : cases) {
    // Copying keeps cut_a on trk_cut, so every round starts from the same clip and the same
    // default name.
    const json made = ok_named("clip_to_new_track", {{"clip", "cut_a"}, {"copy", true}, {"name", c.given}});
    EXPECT_EQ(made["name"], c.want) << c.given;
  }
}

// The clip that meets a clip: the one starting at its end, unless only the one ending at its
// start continues the same recording; at most 2 ms away.
TEST(CrossfadeNeighbour, LaterClipUnlessOnlyTheEarlierContinuesTheRecording) {
  auto clip = [](const char* id, const char* asset, double start, double length, double offset) {
    model::Clip c = model::Clip::audio(id, asset, start, length);
    c.id = id;
    c.offset = offset;
    return c;
  };
  const struct {
    const char* name;
    std::vector<model::Clip> others;
    const char* want;  // nullptr: none
  } cases[] = {
      {"only the earlier continues", {clip("prev", "rec", 0, 1, 0), clip("next", "other", 2, 1, 0)}, "prev"},
      {"both continue", {clip("prev", "rec", 0, 1, 0), clip("next", "rec", 2, 1, 2)}, "next"},
      {"neither continues", {clip("prev", "other", 0, 1, 0), clip("next", "other", 2, 1, 0)}, "next"},
      {"1.9 ms after", {clip("next", "other", 2.0019, 1, 0)}, "next"},
      {"3 ms after", {clip("next", "other", 2.003, 1, 0)}, nullptr},
      {"3 ms before", {clip("prev", "rec", 0, 0.997, 0)}, nullptr},
  };
  for (const auto& c : cases) {
    model::Track t = model::Track::new_(model::TrackKind::audio, "t", 0);
    t.clips = c.others;
    // mid plays rec from 1 to 2 s at timeline 1 to 2 s. A prev that ends at rec 1 s therefore
    // continues into it, and a next continues it only with asset rec and offset 2.
    t.clips.push_back(clip("mid", "rec", 1, 1, 1));
    // The pointer leads into t.clips, so t must stay unchanged while got is in use.
    const model::Clip* got = commands::crossfade::neighbour(t, t.clips.back());
    // Checked first because EXPECT_EQ on got->id needs both a clip and a name to compare.
    if (c.want == nullptr) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_EQ(got->id, c.want) << c.name;
    }
  }
}

}  // namespace
