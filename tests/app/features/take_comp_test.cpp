// Takes in the arrangement: take colours and fingerprints, the take-lane offsets, and the
// take scores asked for only when a group changed and never twice at once per clip.
#include "app/features/takes/take_comp.h"

#include <gtest/gtest.h>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/views/view_io.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
namespace tu = app::takes_ui;
namespace theme = panels::theme;

::takes::Take take(std::string id, double start, double length) {
  ::takes::Take t;
  t.id = std::move(id);
  t.asset = "asset-" + t.id;
  t.start = start;
  t.length = length;
  return t;
}

model::Clip group_clip(std::string id, std::size_t n, bool flat = false) {
  model::Clip c = model::Clip::audio(id, "asset", 0.0, 4.0);
  c.id = std::move(id);
  ::takes::TakeGroup g;
  for (std::size_t i = 0; i < n; ++i) g.takes.push_back(take("k" + std::to_string(i), 0, 4));
  g.comp = {{0, 4, 0, 0}};
  g.length = 4;
  if (flat) g.flat_at = 0.0;
  c.takes = g;
  return c;
}

TEST(TakeComp, ColoursComeFromTheTakeOrThePaletteByIndex) {
  ::takes::Take t;
  EXPECT_EQ(tu::take_colour(t, 0), theme::rgb(0xe3, 0xa5, 0x45));
  EXPECT_EQ(tu::take_colour(t, 1), theme::rgb(0x4f, 0xb3, 0xc8));
  EXPECT_EQ(tu::take_colour(t, 7), theme::rgb(0xc9, 0xc1, 0x5a));
  EXPECT_EQ(tu::take_colour(t, 8), theme::rgb(0xe3, 0xa5, 0x45));  // take 9 wraps round
  t.color = "#102030";
  EXPECT_EQ(tu::take_colour(t, 3), theme::rgb(0x10, 0x20, 0x30));
}

TEST(TakeComp, TheFingerprintChangesWithAnyPartOfTheGroup) {
  const ::takes::TakeGroup base = *group_clip("g", 2).takes;
  const std::uint64_t fp = tu::group_fingerprint(base);
  EXPECT_EQ(fp, tu::group_fingerprint(base));
  std::vector<::takes::TakeGroup> changed(10, base);
  changed[0].takes[1].start = 1.5;
  changed[1].takes[0].gain_db = -3;
  changed[2].takes[1].color = "#ffffff";
  changed[3].takes[0].name = "Take";
  changed[4].takes.pop_back();
  changed[5].comp = {{0, 2, 0, 0}, {2, 4, 1, 0.01}};  // a comp edit
  changed[6].comp[0].xfade = 0.02;
  changed[7].audition = 1;
  changed[8].length = 5;
  changed[9].takes[0].ctl.push_back({1.0, 64, 127});
  for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_NE(tu::group_fingerprint(changed[i]), fp) << i;
}

TEST(TakeComp, OnlyUnflattenedGroupsAreDrawnAsComps) {
  test_app::HeadlessUi ui(400, 200);
  test_app::RecordedApp a;
  const model::Project& project = *a.app->project;
  model::Clip plain = model::Clip::audio("p", "asset", 0.0, 4.0);
  model::Clip zero = group_clip("z", 2);
  zero.length = 0;
  bool results[4] = {};
  app::app::AppRequestSink requests(*a.app);
  ui.frame({}, [&](const app::views::Area& area) {
    const panels::Rect body{10, 10, 390, 60};
    results[0] = tu::paint_take_label(requests, area.painter, body, area.rect, plain, project, false);
    results[1] = tu::paint_take_label(requests, area.painter, body, area.rect, group_clip("f", 2, true),
                                      project, false);
    results[2] =
        tu::paint_take_label(requests, area.painter, body, area.rect, group_clip("g", 3), project, true);
    results[3] = tu::paint_take_label(requests, area.painter, body, area.rect, zero, project, false);
  });
  EXPECT_FALSE(results[0]);
  EXPECT_FALSE(results[1]);
  EXPECT_TRUE(results[2]);
  EXPECT_TRUE(results[3]);  // a group with nothing to draw still owns the clip's body
}

TEST(TakeComp, LaneOffsetsAndScoresFollowTheShownLanesAndTheTakes) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  std::vector<model::Track> tracks(4);
  for (std::size_t i = 0; i < tracks.size(); ++i) tracks[i].id = "t" + std::to_string(i);
  tracks[0].clips = {group_clip("c3", 3), group_clip("c1", 1)};  // shown: 3 takes at most
  tracks[1].clips = {group_clip("hidden", 2)};                   // lanes not shown
  tracks[2].clips = {group_clip("flat", 2, true)};               // shown, all flattened
  model::Clip midi = group_clip("midi", 2);
  midi.kind = model::ClipKind::midi;
  tracks[3].clips = {midi};  // shown, MIDI: drawn but never scored
  tu::TakesState& st = test_app::arrangement_view(app).record().takes;
  app.shared_views.arrange.take_lanes_shown = {"t0", "t2", "t3"};
  app::app::AppViewIo vio(app);

  const std::size_t before = app.reply_fns.size();
  const std::vector<float> offsets = tu::request_take_scores(vio.io(), st, tracks);
  EXPECT_EQ(offsets, (std::vector<float>{0, 130, 130, 152, 246}));
  ASSERT_EQ(st.take_phrases.size(), 1u);  // only the shown audio group of two or more takes
  ASSERT_TRUE(st.take_phrases.contains("c3"));
  EXPECT_TRUE(st.take_phrases["c3"].in_flight);
  EXPECT_EQ(st.take_phrases["c3"].fingerprint, tu::group_fingerprint(*tracks[0].clips[0].takes));
  // Peaks were asked for every take's audio of the unflattened groups, once each.
  const auto& pending = app.shared_views.arrange.peaks.pending;
  for (const char* asset : {"asset-k0", "asset-k1", "asset-k2"})
    EXPECT_TRUE(pending.contains(asset)) << asset;

  // In flight: a change of the takes does not ask again until the reply came.
  tracks[0].clips[0].takes->takes[1].start = 0.5;
  const std::size_t sent_once = app.reply_fns.size();
  EXPECT_GT(sent_once, before);
  tu::request_take_scores(vio.io(), st, tracks);
  EXPECT_EQ(app.reply_fns.size(), sent_once);

  // The engine knows no such clip: the reply clears the mark and leaves no phrases.
  ASSERT_TRUE(a.settle([&] { return !st.take_phrases["c3"].in_flight; }));
  ASSERT_TRUE(st.take_phrases["c3"].phrases);
  EXPECT_TRUE(st.take_phrases["c3"].phrases->empty());
  // The changed takes are asked for now; unchanged ones are not asked again.
  tu::request_take_scores(vio.io(), st, tracks);
  EXPECT_TRUE(st.take_phrases["c3"].in_flight);
  EXPECT_EQ(st.take_phrases["c3"].fingerprint, tu::group_fingerprint(*tracks[0].clips[0].takes));
  ASSERT_TRUE(a.settle([&] { return !st.take_phrases["c3"].in_flight; }));
  const std::size_t settled = app.reply_fns.size();
  tu::request_take_scores(vio.io(), st, tracks);
  EXPECT_EQ(app.reply_fns.size(), settled);
}

TEST(TakeComp, TheScoreReplyStoresThePhrases) {
  tu::TakesState st;
  tu::on_score_reply(st, "c", Json{{"phrases", Json::array({{{"start", 0.5}}})}});
  const tu::TakeScore& e = st.take_phrases["c"];
  EXPECT_FALSE(e.in_flight);
  ASSERT_TRUE(e.phrases);
  EXPECT_EQ(e.phrases->size(), 1u);
}

}  // namespace
