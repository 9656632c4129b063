// Take scoring listens to the audio, the takes and their order only: the same three sung takes
// under two sets of asset and take ids (the second sorting the other way round) give the same
// takes_score and takes_comp_auto answers and the same comp.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/commands/takes_cmds.h"
#include "engine/engine/engine.h"
#include "engine/model/takes.h"
#include "tests/engine/commands/harness.h"
#include "tests/support/rate.h"

namespace cmdtest {
namespace {

using test_support::k_rate;

// Four seconds of notes every half second at `hz`, each decaying, the first `late` seconds in.
graph::AudioPtr sung(double hz, double late, float level) {
  auto a = std::make_shared<graph::AudioSource>();
  std::vector<float> x(static_cast<std::size_t>(4 * k_rate), 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / k_rate - late;
    const double in_note = std::fmod(std::max(t, 0.0), 0.5);
    const double env = t > 0 && in_note < 0.35 ? std::exp(-4 * in_note) : 0.0;
    x[i] = static_cast<float>(level * env * std::sin(2 * std::numbers::pi * hz * t));
  }
  a->channels.push_back(std::move(x));
  return a;
}

struct Answers {
  json score, comp_auto;
  std::vector<takes::Seg> comp;
};

// Track "Vox" with three overlapping clips on the given assets, gathered into takes whose ids
// are then set to `take_ids`; the scoring and comp answers and the comp they leave.
Answers answers(const std::vector<std::string>& asset_ids, const std::vector<std::string>& take_ids) {
  Harness h;
  const double hz[] = {220, 233, 220};
  const double late[] = {0, 0.03, 0.06};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& id = asset_ids[i];
    h.engine->put_audio(id, sung(hz[i], late[i], 0.3f + 0.1f * static_cast<float>(i)));
    EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
      p.assets[id] = model::Asset{
          id, "Sung", "/nowhere/" + id + ".wav", 1, k_rate, static_cast<std::uint64_t>(4 * k_rate), 4.0};
      return json::object();
    }));
  }
  h.add_tracks(1);
  EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
    p.tracks[0].name = "Vox";
    for (std::size_t i = 0; i < 3; ++i) {
      model::Clip c = model::Clip::audio("Take " + std::to_string(i + 1), asset_ids[i], 0, 4);
      c.id = "clip_" + std::to_string(i);
      p.tracks[0].clips.push_back(c);
    }
    return json::object();
  }));
  h.ok("takes_from_clips", {{"clips", {"clip_0", "clip_1", "clip_2"}}});
  EXPECT_TRUE(h.edit([&](model::Project& p) -> commands::CmdResult {
    auto& takes = p.tracks[0].clips[0].takes->takes;
    for (std::size_t i = 0; i < takes.size(); ++i) takes[i].id = take_ids[i];
    return json::object();
  }));
  Answers out;
  out.score = h.ok("takes_score", {{"target", "Vox"}});
  out.comp_auto = h.ok("takes_comp_auto", {{"target", "Vox"}});
  out.comp = h.engine->lock_state()->project.tracks[0].clips[0].takes->comp;
  return out;
}

TEST(TakeScoringIds, TheSameTakesUnderOtherIdsScoreAndCompAlike) {
  const Answers a = answers({"ast_a", "ast_b", "ast_c"}, {"take_a", "take_b", "take_c"});
  const Answers b = answers({"ast_z", "ast_y", "ast_x"}, {"take_z", "take_y", "take_x"});
  // A phrase was found, so there are scores to compare.
  ASSERT_EQ(a.score["phrases"].size(), b.score["phrases"].size());
  ASSERT_FALSE(a.score["phrases"].empty());
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.comp_auto, b.comp_auto);
  EXPECT_EQ(a.comp, b.comp);
}

}  // namespace
}  // namespace cmdtest
