// audio_quantize through Engine::command: slicing a drum clip at its hits, the automatic
// choice, the elastic form that warps the hits onto the grid, and the refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/engine/stretch/stretch_fixture.h"

namespace {

using nlohmann::json;
using stretch_test::StretchCmds;

class AudioQuantize : public StretchCmds {
 protected:
  std::vector<model::Clip> clips_of(const std::string& track) {
    for (const auto& t : engine_->project().tracks) {
      if (t.id == track) return t.clips;
    }
    return {};
  }
  // Where the attacks of the drums clip play now, timeline seconds.
  std::vector<double> hit_times() {
    const json listed = ok("clip_warp_transients", {{"clip", "clip_drums"}});
    std::vector<double> out;
    for (const json& t : listed["transients"]) out.push_back(t["time"].get<double>());
    return out;
  }
};

// The snare hits sit 25 ms before every other sixteenth line at 120 bpm (0.1, 0.35, …).
TEST_F(AudioQuantize, SlicingPutsEachHitOnItsGridLine) {
  const std::size_t undo = engine_->undo_depth();
  const json r =
      ok("audio_quantize", {{"clip", "clip_drums"}, {"grid", "1/16"}, {"mode", "slice"}, {"strength", 3}});
  EXPECT_EQ(r["slices"], 8);
  EXPECT_EQ(r["strength"], 1.0);
  EXPECT_NEAR(r["mean_off_grid_ms_before"].get<double>(), 25.0, 3.0);
  EXPECT_EQ(r["mean_off_grid_ms_after"], 0.0);
  EXPECT_EQ(engine_->undo_depth(), undo + 1);
  const std::vector<model::Clip> pieces = clips_of("trk_drums");
  ASSERT_EQ(pieces.size(), 9u);  // a head piece before the first hit, then one per hit
  EXPECT_EQ(pieces[0].id, "clip_drums");
  EXPECT_NEAR(pieces[0].length, 0.096, 0.003);
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    EXPECT_NE(pieces[i].id, "clip_drums");
    // The slice starts 4 ms before its hit, and the hit lands on 0.125 + 0.25 (i - 1).
    EXPECT_NEAR(pieces[i].start + 0.004, 0.125 + 0.25 * static_cast<double>(i - 1), 0.003) << i;
    EXPECT_NEAR(pieces[i].offset, 0.096 + 0.25 * static_cast<double>(i - 1), 0.003) << i;
    if (i + 1 < pieces.size()) {
      EXPECT_LE(pieces[i].start + pieces[i].length, pieces[i + 1].start + 1e-9);
    }
  }
  ok("undo", json::object());
  EXPECT_EQ(clips_of("trk_drums").size(), 1u);

  // Strength 0 cuts but moves nothing.
  const json still =
      ok("audio_quantize", {{"track", "trk_drums"}, {"grid", "1/16"}, {"mode", "slice"}, {"strength", -1}});
  EXPECT_EQ(still["strength"], 0.0);
  EXPECT_EQ(still["mean_off_grid_ms_after"], still["mean_off_grid_ms_before"]);
}

TEST_F(AudioQuantize, AutomaticChoiceSlicesDrumsAndElasticWarpsThemWhenAsked) {
  const json chosen = ok("audio_quantize", {{"clip", "clip_drums"}, {"grid", "1/16"}});
  EXPECT_EQ(chosen["mode"], "slice");
  EXPECT_EQ(
      chosen["why"],
      "the material is percussive, so it was sliced (attacks intact); use mode=stretch to warp instead");
  ASSERT_EQ(chosen["clips"].size(), 1u);
  EXPECT_EQ(chosen["clips"][0]["result"]["slices"], 8);
  ok("undo", json::object());

  const std::size_t undo = engine_->undo_depth();
  const json warped = ok("audio_quantize", {{"clip", "clip_drums"}, {"grid", "1/16"}, {"mode", "stretch"}});
  EXPECT_EQ(warped["mode"], "stretch");
  EXPECT_EQ(warped["onsets"], 8);
  EXPECT_EQ(warped["mean_off_grid_ms_after"], 0.0);
  EXPECT_EQ(warped["undo_with"], "undo (or clip_revert per clip)");
  EXPECT_EQ(engine_->undo_depth(), undo + 1);
  EXPECT_EQ(clips_of("trk_drums").size(), 1u);  // one clip, warped, not cut
  const std::vector<double> hits = hit_times();
  ASSERT_EQ(hits.size(), 8u);
  for (std::size_t i = 0; i < hits.size(); ++i)
    EXPECT_NEAR(hits[i], 0.125 + 0.25 * static_cast<double>(i), 0.003) << i;
}

TEST_F(AudioQuantize, RefusalsChangeNothing) {
  const model::Project before = engine_->project();
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"clip", "clip_drums"}}, "missing 'grid'"},
      {{{"clip", "clip_drums"}, {"grid", "1/16"}, {"mode", "Stretch"}},
       "mode must be slice, stretch or auto"},
      // The grid is read before the mode.
      {{{"clip", "clip_drums"}, {"grid", "fast"}, {"mode", "Stretch"}},
       "bad grid 'fast' — use e.g. 1/16, 1/8T"},
      {{{"grid", "1/16"}}, "give a clip or a track"},
      {{{"grid", "1/16"}, {"mode", "slice"}}, "give a clip or a track"},
      {{{"track", "Keys"}, {"grid", "1/16"}}, "no audio clips there"},
      {{{"clip", "clip_tiny"}, {"grid", "1/16"}, {"mode", "slice"}},
       "no clear transients found — audio quantize needs rhythmic material"},
      {{{"clip", "clip_tone"}, {"grid", "1/16"}, {"mode", "stretch"}},
       "no note starts found — elastic quantize needs audio with attacks or clear note changes"},
  };
  for (const Case& c : cases) EXPECT_EQ(err("audio_quantize", c.args), c.error) << c.args.dump();
  EXPECT_TRUE(engine_->project() == before);
}

}  // namespace
