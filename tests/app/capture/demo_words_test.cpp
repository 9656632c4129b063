// The demo's made-up material in demo runs of the application object (no window): the warp
// word moves three of the vocal's transient anchors and opens it in the clip editor, and
// --rec-demo shows a take of made-up input coming in on an armed "Lead Take" track.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "engine/engine/rec_live.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "headless/demo/demo_song.h"
#include "program/capture/capture_run.h"
#include "program/capture/fixture_data.h"
#include "program/capture/live_demo.h"
#include "tests/headless/demo/demo_test_env.h"

namespace {

using Json = nlohmann::json;

class DemoWords : public demo_test::DemoTest {
 protected:
  std::unique_ptr<app::app::App> start(const char* select, bool rec_demo, bool demo = true) {
    // The song is built once; a later start in the same test reuses it.
    if (!built_) {
      built_ = true;
      auto ids = app::demo::build_demo_song(*engine_);
      EXPECT_TRUE(ids) << ids.error();
      if (ids) {
        song_.vocal_track = ids->vox_track;
        song_.vocal_clip = ids->vox_clip;
        vocal_clip_ = ids->vox_clip.value_or("");
      }
    }
    const app::app::DemoSong& song = song_;
    app::main::Options options;
    options.demo = demo;
    options.bench = 30;  // no state files
    if (select != nullptr) options.select = select;
    options.rec_demo = rec_demo;
    return app::app::App::create(engine_, std::make_shared<app::shell::Context>(), options, song,
                                 app::capture::make_capture(options));
  }
  Json markers() {
    const auto got = engine_->command("clip_warp_get", {{"clip", vocal_clip_}});
    EXPECT_TRUE(got) << got.error();
    return got ? (*got)["markers"] : Json::array();
  }
  std::string vocal_clip_;
  app::app::DemoSong song_;
  bool built_ = false;
};

// The moves are those of the fixed table for the anchors that exist (the vocal has fewer than
// ten transients, so the tenth is skipped).
TEST_F(DemoWords, WarpMovesTheFourthSeventhAndTenthAnchorOfTheVocal) {
  auto app = start("warp", false);
  ASSERT_FALSE(vocal_clip_.empty());
  EXPECT_EQ(app->selection.selected_clip, vocal_clip_);
  EXPECT_EQ(app->panels.lower_tab, app::layout::LowerTab::editor);
  const Json moved = markers();
  // One undo takes back the move and leaves the anchors clip_warp_auto placed.
  ASSERT_TRUE(engine_->command("undo", Json::object()));
  const Json placed = markers();
  ASSERT_GE(placed.size(), 4u) << "the vocal needs transients to move";
  std::vector<double> times;
  for (const Json& m : placed) times.push_back(m["time"].get<double>());
  const std::vector<app::capture::WarpMove> want = app::capture::demo_warp_markers(times);
  ASSERT_EQ(want.size(), placed.size() >= 10 ? 3u : placed.size() >= 7 ? 2u : 1u);
  ASSERT_EQ(moved.size(), placed.size());
  for (const app::capture::WarpMove& w : want) {
    const bool found = std::any_of(moved.begin(), moved.end(), [&](const Json& m) {
      return std::abs(m["time"].get<double>() - w.to) < 0.0015;
    });
    EXPECT_TRUE(found) << "no anchor moved from " << w.from << " to " << w.to << "\n" << moved.dump();
  }
  EXPECT_NE(moved, placed);
}

TEST_F(DemoWords, RecDemoShowsATakeOfMadeUpInputOnAnArmedLeadTake) {
  auto app = start(nullptr, true);
  const model::Project& p = *app->project;
  ASSERT_FALSE(p.tracks.empty());
  const model::Track& lead = p.tracks.back();
  EXPECT_EQ(lead.name, "Lead Take");
  EXPECT_EQ(lead.kind, model::TrackKind::audio);
  EXPECT_TRUE(lead.armed);

  const double start = ::tempo::map_of(p).beat_to_sec(16);
  const auto live = engine_->command("record_live", {{"bins", 20}});
  ASSERT_TRUE(live) << live.error();
  EXPECT_EQ((*live)["recording"], true);
  EXPECT_NEAR((*live)["start"].get<double>(), start, 0.001);
  EXPECT_NEAR((*live)["length"].get<double>(), 6.5, 0.001);
  ASSERT_EQ((*live)["tracks"].size(), 1u);
  EXPECT_EQ((*live)["tracks"][0]["track"], lead.id);
  EXPECT_EQ((*live)["tracks"][0]["silent"], false);
  EXPECT_NEAR(engine_->meters()["position"].get<double>(), start + 6.5, 0.01);
}

// Words that need no demo song act in any run with --select; the demo's own words wait for the
// demo flag.
TEST_F(DemoWords, PanelWordsActWithoutTheDemoFlag) {
  struct Case {
    const char* word;
    bool demo;
    bool sounds_open, news_shown, tracks_selected;
  };
  const Case cases[] = {
      {"sounds", false, true, false, false},
      {"whatsnew", false, false, true, false},
      {"tracks-multi", false, false, false, false},
      {"tracks-multi", true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + (c.demo ? " with the demo" : " without the demo"));
    auto app = start(c.word, false, c.demo);
    EXPECT_EQ(app->panels.sounds_open, c.sounds_open);
    EXPECT_EQ(app->shared_views.news.shown, c.news_shown);
    EXPECT_EQ(!app->selection.selected_tracks.empty(), c.tracks_selected);
  }
}

// The live picture of several made-up inputs: one column per 256 frames, the shorter input
// padded with silence.
TEST_F(DemoWords, RecLiveDemoFoldsEveryInputIntoItsTrack) {
  std::vector<std::pair<std::string, std::vector<float>>> inputs = {{"a", std::vector<float>(1024, 0.5f)},
                                                                    {"b", std::vector<float>(256, -0.25f)}};
  app::capture::rec_live_demo(*engine_, inputs, 8000, 2.0);
  const engine::LiveCopy copy = engine_->live()->snapshot();
  EXPECT_TRUE(copy.recording);
  EXPECT_EQ(copy.start, 2.0);
  EXPECT_EQ(copy.length, 1024u);
  ASSERT_EQ(copy.tracks.size(), 2u);
  EXPECT_EQ(copy.tracks[0].maxs, std::vector<float>(4, 0.5f));
  EXPECT_EQ(copy.tracks[1].mins, (std::vector<float>{-0.25f, 0, 0, 0}));
}

}  // namespace
