// The take lanes under a track and their header, driven through the raw-input hook: a click on
// a take row gives it the segment there, a stroke paints it over a range, a boundary drag moves
// the boundary or sets its crossfade, and the header opens the lanes, solos and rates takes;
// each leaves as its takes command, which the engine runs. The pure command builders.
#include "app/features/takes/take_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/peaks.h"
#include "app/features/arrange/timeline.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/takes/take_comp.h"
#include "app/features/views/view_io.h"
#include "engine/model/project.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"
#include "ui/view_calc/header_layout.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;

// The first track's take block: comp strip 116 .. 138 (middle 127), take rows of 36 pt below.
constexpr float k_strip_mid = test_app::k_lanes_top + test_app::k_row + 11;
float take_row_mid(int k) {
  return test_app::k_lanes_top + test_app::k_row + 22 + 36 * static_cast<float>(k) + 18;
}

class TakeLanes : public test_app::ArrangementTest {
 protected:
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    a_.setup("track_add", {{"kind", "instrument"}, {"name", "Below"}});
    const Json notes = Json::array({{{"pitch", 60}, {"start", 0.0}, {"length", 1.0}}});
    a_.setup("midi_clip_create", {{"track", keys_}, {"start", 1.0}, {"length", 2.0}, {"notes", notes}});
    a_.setup("midi_clip_create", {{"track", keys_}, {"start", 1.0}, {"length", 2.0}, {"notes", notes}});
    const Json made = a_.setup("takes_from_clips", {{"track", keys_}});
    ASSERT_FALSE(made.contains("error")) << made.dump();
    ASSERT_EQ(a_.app->project->tracks[0].clips.size(), 1u);
    clip_ = a_.app->project->tracks[0].clips[0].id;
    idle();
  }
  // The one command sent since the last look; it is run on the engine.
  Json one(const std::string& name) {
    const std::optional<Json> args = a_.apply_one(name);
    if (!args) return Json();
    idle();
    return *args;
  }
  const ::takes::TakeGroup& group() const { return *a_.app->project->tracks[0].clips[0].takes; }

  std::string keys_, clip_;
};

TEST_F(TakeLanes, TheHeaderOpensTheLanesAndTheyPushTheNextTrackDown) {
  ASSERT_EQ(group().takes.size(), 2u);
  EXPECT_TRUE(a_.app->shared_views.arrange.take_lanes_shown.empty());
  // The toggle ("2 TAKES"): in a 68-point header it stands at the insert row's right end
  // (x 215 … 281, centred on the row at 47 + 13 × 2 / 16 + 8 points).
  const float toggle_y = test_app::k_lanes_top + 47 + 13.0f * 2 / 16 + 8;
  click(240, toggle_y);
  EXPECT_TRUE(a_.app->shared_views.arrange.take_lanes_shown.contains(keys_));
  EXPECT_TRUE(a_.sent().empty());
  // The block under the first track: 22 + 2 × 36 pt.
  const auto& st = test_app::arrangement_view(*a_.app).record();
  EXPECT_EQ(st.take_offsets, (std::vector<float>{0, 94, 94}));
  // Comp strip (26, 28, 31) and the take rows are drawn under the track.
  EXPECT_GT(test_app::painted(0x1c1e22, 0, k_strip_mid - 12, 304, k_strip_mid + 12), 0u);
  // Closing it again.
  click(240, toggle_y);
  EXPECT_FALSE(a_.app->shared_views.arrange.take_lanes_shown.contains(keys_));
}

// A reveal request zooms the lanes onto its range (12 points spare at the left), drops the
// pending fit and scrolls its track to 1.5 rows below the lanes top; an empty range waits.
TEST_F(TakeLanes, ARevealRequestBringsTheRangeAndItsTrackIntoView) {
  for (int i = 0; i < 12; ++i)
    a_.setup("track_add", {{"kind", "instrument"}, {"name", "T" + std::to_string(i)}});
  idle();
  const std::string last = a_.app->project->tracks.back().id;
  ASSERT_EQ(a_.app->project->tracks.size(), 14u);
  a_.app->shared_views.arrange.take_reveal = app::takes_ui::TakeReveal{last, 5, 5};
  idle();
  ASSERT_TRUE(a_.app->shared_views.arrange.take_reveal);
  EXPECT_EQ(a_.app->shared_views.arrange.px_per_sec, 100);
  double widths[2];
  for (int k = 0; k < 2; ++k) {
    a_.app->shared_views.arrange.fit_pending = true;
    a_.app->shared_views.arrange.take_reveal = app::takes_ui::TakeReveal{last, 2, 12.0 + 10 * k};
    frame({{test_app::move(5, 890)}});
    EXPECT_FALSE(a_.app->shared_views.arrange.take_reveal);
    EXPECT_FALSE(a_.app->shared_views.arrange.fit_pending);
    const double zoom = a_.app->shared_views.arrange.px_per_sec;
    widths[k] = zoom * (10.0 + 10 * k);
    EXPECT_NEAR(a_.app->shared_views.arrange.view_start, 2 - 12 / zoom, 1e-9);
    // Track 13 lies 13 rows down; it ends 1.5 rows below the lanes top.
    EXPECT_FLOAT_EQ(a_.app->shared_views.arrange.vscroll, 13 * test_app::k_row - 1.5f * test_app::k_row);
    idle();
  }
  EXPECT_NEAR(widths[0], widths[1], 1e-6);  // the lanes' width less 24 points both times
  EXPECT_GT(widths[0], 1000);
}

TEST_F(TakeLanes, RowClicksStrokesAndBoundaryDragsSendTakesCommands) {
  a_.app->shared_views.arrange.take_lanes_shown.insert(keys_);
  idle();
  const std::uint64_t playing = group().comp.front().take;
  const int other = playing == 0 ? 1 : 0;
  // A click on the other take's row gives it the segment there (the whole clip).
  click(test_app::x_at(1.5), take_row_mid(other));
  Json args = one("takes_comp_set");
  EXPECT_EQ(args, (Json{{"target", clip_},
                        {"snap", "none"},
                        {"crossfade_ms", 10.0},
                        {"segments", Json::array({{{"take", other + 1}, {"start", 1.0}, {"end", 3.0}}})}}));
  ASSERT_EQ(group().comp.size(), 1u);
  EXPECT_EQ(group().comp[0].take, static_cast<std::uint64_t>(other));
  // A click on the row of the take that already plays there sends nothing.
  click(test_app::x_at(1.5), take_row_mid(other));
  EXPECT_TRUE(a_.sent().empty());

  // A stroke on the first take's row paints it over 1.5 .. 2.5 s.
  const int first = other == 0 ? 1 : 0;
  drag(test_app::x_at(1.5), take_row_mid(first), test_app::x_at(2.5), take_row_mid(first));
  args = one("takes_comp_set");
  EXPECT_EQ(args["segments"], Json::array({{{"take", first + 1}, {"start", 1.5}, {"end", 2.5}}}));
  ASSERT_EQ(group().comp.size(), 3u);
  // A stroke that ends 2 pt from where it began sends nothing.
  const float sx = test_app::x_at(1.2), sy = take_row_mid(first);
  frame({{test_app::move(sx, sy), test_app::down(sx, sy)}});
  frame({{test_app::move(sx + 40, sy)}});
  frame({{test_app::move(sx + 2, sy)}});
  frame({{test_app::up(sx + 2, sy)}});
  idle();
  EXPECT_TRUE(a_.sent().empty());
  // A drag that starts left of the clip and ends over another take's segment sends nothing.
  drag(test_app::x_at(0.5), sy, test_app::x_at(1.2), sy);
  EXPECT_TRUE(a_.sent().empty());

  // The first boundary (1.5 s) dragged to 1.8 s.
  drag(test_app::x_at(1.5), k_strip_mid, test_app::x_at(1.8), k_strip_mid);
  args = one("takes_boundary");
  EXPECT_EQ(args, (Json{{"target", clip_}, {"index", 1}, {"time", 1.8}}));
  // Its bar's right end (9 pt out while the crossfade is narrow) dragged 0.3 s: at most 500 ms.
  const double b = a_.app->project->tracks[0].clips[0].start + group().comp[1].start;
  drag(test_app::x_at(b) + 9, k_strip_mid, test_app::x_at(b) + 39, k_strip_mid);
  args = one("takes_boundary");
  EXPECT_EQ(args, (Json{{"target", clip_}, {"index", 1}, {"crossfade_ms", 500.0}}));
}

// The take lanes' requests of the application: the arrangement's snapping on a quarter-note
// grid, the clip selections asked for.
struct TakeLaneAsks final : test_app::QuietRequests {
  std::vector<std::string> asked;
  void select_clip(std::string_view clip) override { asked.push_back("select_clip " + std::string(clip)); }
  std::pair<bool, app::tempo_ui::Grid> arrangement_snap() const override {
    return {true, app::tempo_ui::Grid::note(4)};
  }
};

// The take lanes alone over the application's snapshot with the track's take lanes shown, into
// a recording sink and requests, the rows scrolled by `vscroll`.
struct LanesAlone {
  LanesAlone(const test_app::RecordedApp& a, const std::string& track, float vscroll)
      : snap{*a.app->project, a.app->selection, a.app->transport} {
    shared_io.arrange.take_lanes_shown.insert(track);
    offsets = app::takes_ui::request_take_scores(io, st, snap.project.tracks);
    rows = app::arrange::row_layout(snap.project, test_app::k_row, test_app::k_lanes_top, vscroll, &offsets);
  }
  LanesAlone(const LanesAlone&) = delete;
  LanesAlone& operator=(const LanesAlone&) = delete;

  const app::views::Snapshot snap;
  test_app::RecordingSink sink;
  test_app::QuietReads reads;
  TakeLaneAsks requests;
  app::views::SharedViews shared_io;
  const app::views::ViewIo io{snap, sink, reads, requests, shared_io};
  app::takes_ui::TakesState st;
  std::vector<float> offsets;
  app::arrange::RowLayout rows;
};

// The lanes drawn alone, from the snapshot into a recording sink and requests: a stroke on a take
// row snaps to the arrangement's grid (quarter notes at 120 bpm: 1.3 s to 1.5 s, 2.8 s to the
// clip's end at 3 s), asks for its clip to be selected and leaves as one command.
TEST_F(TakeLanes, DrawnAloneAStrokeSnapsToTheGridAndAsksForTheClip) {
  LanesAlone l(a_, keys_, 0);
  const app::arrange::TimeView view{{test_app::k_lanes_left, test_app::k_lanes_top, 1600, 900}, 0, 100};
  auto lanes_frame = [&](RawInput in) {
    ui_.frame(
        in, [&](const app::views::Area& area) { app::takes_ui::take_lanes(l.io, l.st, area, view, l.rows); });
  };
  const float y = take_row_mid(0), x0 = test_app::x_at(1.3), x1 = test_app::x_at(2.8);
  lanes_frame({{test_app::move(x0, y), test_app::down(x0, y)}});
  lanes_frame({{test_app::move((x0 + x1) / 2, y)}});
  lanes_frame({{test_app::move(x1, y)}});
  lanes_frame({{test_app::up(x1, y)}});
  ASSERT_EQ(l.sink.sent.size(), 1u);
  EXPECT_EQ(l.sink.sent[0].first, "takes_comp_set");
  EXPECT_EQ(l.sink.sent[0].second["segments"], Json::array({{{"take", 1}, {"start", 1.5}, {"end", 3.0}}}));
  EXPECT_EQ(l.requests.asked, std::vector<std::string>{"select_clip " + clip_});
}

// Scrolled and zoomed to fractions of a point, the strip's and the rows' lines and the take
// block's outline still each fall on one pixel row or column (their middles on pixel centres).
TEST_F(TakeLanes, LinesAndOutlinesStayOnWholePixelsAtFractionalScroll) {
  LanesAlone l(a_, keys_, 0.4f);
  const app::arrange::TimeView view{{test_app::k_lanes_left, test_app::k_lanes_top, 1600, 900}, -0.004, 100};
  ui_.frame({},
            [&](const app::views::Area& area) { app::takes_ui::take_lanes(l.io, l.st, area, view, l.rows); });
  // The strip runs from 115.6 to 137.6, take row 0 from 137.6 to 173.6; clip 1 s starts at x 404.4.
  // Each side is measured along its straight stretch, clear of the corners of radius 2.
  const ::takes::Take& take = group().takes[0];
  const panels::theme::Color c = app::takes_ui::take_colour(take, 0);
  const std::uint32_t outline = IM_COL32(c.r, c.g, c.b, 96);
  struct Line {
    const char* what;
    std::uint32_t packed;
    bool vertical;
    float from, to, lo, hi;
    double middle;
  };
  for (const Line& l :
       {Line{"strip line", panels::theme::packed(panels::theme::k_line), false, 134, 140, 300, 1700, 137.5},
        Line{"row line", IM_COL32(0x0e, 0x0f, 0x11, 255), false, 170, 176, 300, 1700, 173.5},
        Line{"block top", outline, false, 139.5f, 143.1f, 406.1f, 601.9f, 141.5},
        Line{"block left", outline, true, 402.5f, 406.1f, 143.1f, 168.9f, 404.5}}) {
    const auto middle = test_app::side_middle({l.packed, 0xffffffffu, l.vertical, l.from, l.to, l.lo, l.hi});
    ASSERT_TRUE(middle) << l.what;
    EXPECT_NEAR(*middle, l.middle, 0.01) << l.what;
  }
}
TEST_F(TakeLanes, TheTakeRowHeadersSoloRateAndDelete) {
  a_.app->shared_views.arrange.take_lanes_shown.insert(keys_);
  idle();
  // Take 2's row header: solo chip at 257 .. 277, pips from 209, delete at 280 .. 298.
  click(267, take_row_mid(1));
  EXPECT_EQ(one("takes_audition"), (Json{{"target", clip_}, {"take", 2}}));
  EXPECT_EQ(group().audition, std::optional<std::uint64_t>(1));
  click(267, take_row_mid(1));
  EXPECT_EQ(one("takes_audition"), (Json{{"target", clip_}, {"take", "none"}}));
  click(304 - 95 + 2.5f * 8, take_row_mid(0));  // the third pip
  EXPECT_EQ(one("take_set"), (Json{{"target", clip_}, {"take", 1}, {"rating", 3}}));
  click(304 - 95 + 2.5f * 8, take_row_mid(0));  // the same pip again clears the rating
  EXPECT_EQ(one("take_set"), (Json{{"target", clip_}, {"take", 1}, {"rating", 0}}));
  click(289, take_row_mid(1));
  EXPECT_EQ(one("take_remove"), (Json{{"target", clip_}, {"take", 2}}));
  EXPECT_EQ(group().takes.size(), 1u);
  // The last take cannot be deleted.
  click(289, take_row_mid(0));
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(TakeLanes, TheTakeRowMenuAndTheNameField) {
  a_.app->shared_views.arrange.take_lanes_shown.insert(keys_);
  idle();
  auto frame_fn = [this](const RawInput& in) { frame(in); };
  // A right click on take 1's row: its menu; "Use this take throughout".
  frame({{test_app::move(test_app::x_at(2.0), take_row_mid(0)),
          test_app::down(test_app::x_at(2.0), take_row_mid(0), 1)}});
  frame({{test_app::up(test_app::x_at(2.0), take_row_mid(0), 1)}});
  test_app::click_entry(frame_fn, "Use this take throughout");
  idle();
  EXPECT_EQ(one("takes_select"), (Json{{"target", clip_}, {"take", 1}}));
  // "Rename" opens the name field in the header; leaving it sends the trimmed name.
  frame({{test_app::move(test_app::x_at(2.0), take_row_mid(1)),
          test_app::down(test_app::x_at(2.0), take_row_mid(1), 1)}});
  frame({{test_app::up(test_app::x_at(2.0), take_row_mid(1), 1)}});
  test_app::click_entry(frame_fn, "Rename");
  idle();
  auto& st = test_app::arrangement_view(*a_.app).record().takes;
  ASSERT_TRUE(st.renaming_take.has_value());
  EXPECT_EQ(st.renaming_take->key, app::takes_ui::rename_key(clip_, 1));
  EXPECT_EQ(st.renaming_take->text, group().takes[1].name);
  // The field types at the name's 11.5 points: its frame is that text's height and padding
  // (the rounded frame's solid vertices lie half a pixel inside each edge).
  idle();
  std::optional<float> field_top, field_bottom;
  const ImU32 field_fill = ImGui::GetColorU32(ImGuiCol_FrameBg);
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == field_fill && v.pos.x < 304 && std::fabs(v.pos.y - take_row_mid(1)) < 18) {
        field_top = std::min(field_top.value_or(v.pos.y), v.pos.y);
        field_bottom = std::max(field_bottom.value_or(v.pos.y), v.pos.y);
      }
  ASSERT_TRUE(field_top && field_bottom);
  EXPECT_NEAR(*field_bottom - *field_top, 11.5f + 2 * ImGui::GetStyle().FramePadding.y - 1, 0.01f);
  // The field's end: Escape and an unchanged or empty name send nothing; a name with blanks
  // around it leaves trimmed.
  const model::Clip& c = a_.app->project->tracks[0].clips[0];
  app::app::AppSink sink(*a_.app);
  app::takes_ui::end_take_rename(sink, c, 1, "Lead vocal", true);
  app::takes_ui::end_take_rename(sink, c, 1, "   ", false);
  app::takes_ui::end_take_rename(sink, c, 1, group().takes[1].name, false);
  EXPECT_TRUE(a_.sent().empty());
  app::takes_ui::end_take_rename(sink, c, 1, "  Lead vocal  ", false);
  EXPECT_EQ(one("take_rename"), (Json{{"target", clip_}, {"take", 2}, {"name", "Lead vocal"}}));
  EXPECT_EQ(group().takes[1].name, "Lead vocal");
}

TEST(TakeLanePhrases, ChipsShowScoresWhereThePhraseIsWideEnough) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  a.app->shared_views.arrange.px_per_sec = 100;
  a.app->shared_views.arrange.view_start = 0;
  model::Project project = *a.app->project;
  model::Track track;
  track.id = "vox";
  track.name = "Vox";
  track.kind = model::TrackKind::audio;
  model::Clip clip = model::Clip::audio("Vox", "a0", 1.0, 2.0);
  clip.id = "vox_clip";
  ::takes::TakeGroup g;
  for (int i = 0; i < 2; ++i) {
    ::takes::Take t;
    t.id = "k" + std::to_string(i);
    t.asset = "a" + std::to_string(i);
    t.length = 2;
    g.takes.push_back(t);
    model::Asset asset;
    asset.id = *t.asset;
    asset.duration = 2;
    project.assets[asset.id] = asset;
    auto peaks = std::make_shared<app::arrange::Peaks>();
    peaks->min.assign(64, -0.5f);
    peaks->max.assign(64, 0.5f);
    app::arrange::cache_peaks(a.app->shared_views.arrange.peaks, asset.id, peaks);
  }
  g.length = 2;
  g.comp = {{0, 2, 0, 0}};
  clip.takes = g;
  track.clips = {clip};
  project.tracks = {track};
  a.app->project = std::make_shared<const model::Project>(project);
  a.app->shared_views.arrange.take_lanes_shown.insert("vox");
  // Phrase 1 (1.0 .. 1.5 s, 50 pt): take 1 late, take 2 clean; phrase 2 (21 pt) gets no chip.
  auto cell = [](Json reasons, double score) { return Json{{"reasons", reasons}, {"score", score}}; };
  const Json phrases =
      Json::array({{{"sounds_from", 1.0},
                    {"sounds_to", 1.5},
                    {"takes", Json::array({cell({"clean", "late"}, 61), cell({"clean"}, 90)})}},
                   {{"sounds_from", 2.0},
                    {"sounds_to", 2.21},
                    {"takes", Json::array({cell({"flat"}, 40), cell({"flat"}, 40)})}},
                   // 23 pt at the take's end: its chip "100" is 24.8 pt from the phrase's start.
                   {{"sounds_from", 2.77},
                    {"sounds_to", 3.5},
                    {"takes", Json::array({cell({"late"}, 100), cell({"late"}, 100)})}}});
  auto& score = test_app::arrangement_view(*a.app).record().takes.take_phrases["vox_clip"];
  score.fingerprint = app::takes_ui::group_fingerprint(g);
  score.phrases = std::make_shared<const Json>(phrases);
  ui.frame({}, [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); });
  const float row0 = test_app::k_lanes_top + test_app::k_row + 22, row1 = row0 + 36;
  EXPECT_GT(test_app::painted(0xe06a5e, test_app::x_at(1.0), row0, test_app::x_at(1.5), row0 + 36), 0u);
  EXPECT_EQ(test_app::painted(0xe06a5e, test_app::x_at(1.0), row1, test_app::x_at(1.5), row1 + 36), 0u);
  EXPECT_EQ(test_app::painted(0xe06a5e, test_app::x_at(2.0), row0, test_app::x_at(2.3), row1 + 36), 0u);
  // Every chip is painted inside its take's block, which ends with the clip at 3 s.
  float chip_clip_right = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i) {
    const ImDrawList& list = *data->CmdLists[i];
    for (const ImDrawCmd& cmd : list.CmdBuffer)
      for (unsigned e = cmd.IdxOffset; e < cmd.IdxOffset + cmd.ElemCount; ++e) {
        const ImDrawVert& v =
            list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(e)])];
        if (v.col == IM_COL32(0, 0, 0, 190) && v.pos.y >= row0 && v.pos.y <= row1 + 36)
          chip_clip_right = std::max(chip_clip_right, cmd.ClipRect.z);
      }
  }
  EXPECT_GT(chip_clip_right, test_app::x_at(2.77));
  EXPECT_LE(chip_clip_right, test_app::x_at(3.0) + 0.01f);
  // No score was asked for: the group's scores are current.
  EXPECT_TRUE(a.sent().empty());
  // After the takes change the chips vanish until new scores arrive.
  score.fingerprint ^= 1;
  score.in_flight = true;
  ui.frame({}, [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); });
  EXPECT_EQ(test_app::painted(0xe06a5e, test_app::x_at(1.0), row0, test_app::x_at(1.5), row0 + 36), 0u);
  // The same through a real comp edit: the frame that asks for the new scores shows none of
  // the old ones.
  score = {app::takes_ui::group_fingerprint(g), std::make_shared<const Json>(phrases), false};
  ui.frame({}, [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); });
  ASSERT_GT(test_app::painted(0xe06a5e, test_app::x_at(1.0), row0, test_app::x_at(1.5), row0 + 36), 0u);
  project.tracks[0].clips[0].takes->comp = {{0, 2, 1, 0}};
  a.app->project = std::make_shared<const model::Project>(project);
  ui.frame({}, [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); });
  EXPECT_TRUE(score.in_flight);
  EXPECT_EQ(test_app::painted(0xe06a5e, test_app::x_at(1.0), row0, test_app::x_at(1.5), row0 + 36), 0u);
}

TEST(TakeLaneCommands, TheRowMenuOffersWhatTheTakeAllows) {
  model::Clip c = model::Clip::audio("c", "asset", 0.0, 4.0);
  c.id = "c";
  ::takes::TakeGroup g;
  g.takes.resize(1);
  g.takes[0].name = "One";
  g.takes[0].rating = 3;
  g.length = 4;
  g.comp = {{0, 4, 0, 0}};
  c.takes = g;
  auto find = [](const app::menu::Menu& m, const std::string& text) -> const app::menu::MenuEntry* {
    for (const auto& e : m)
      if (e.text == text) return &e;
    return nullptr;
  };
  app::menu::Menu m = app::takes_ui::take_lane_menu(c, 0);
  ASSERT_FALSE(m.empty());
  EXPECT_EQ(m[0].text, "Take 1 \u00b7 One");
  ASSERT_NE(find(m, "Delete take"), nullptr);
  EXPECT_FALSE(find(m, "Delete take")->enabled);  // a group's only take stays
  ASSERT_NE(find(m, "3"), nullptr);
  EXPECT_TRUE(find(m, "3")->checked);
  EXPECT_NE(find(m, "Solo this take"), nullptr);
  ASSERT_NE(find(m, "###4fb3c8"), nullptr);
  EXPECT_EQ(Json::parse(find(m, "###4fb3c8")->action.args),
            (Json{{"target", "c"}, {"take", 1}, {"color", "#4fb3c8"}}));
  c.takes->audition = 0;
  EXPECT_NE(find(app::takes_ui::take_lane_menu(c, 0), "Back to the comp"), nullptr);
  EXPECT_TRUE(app::takes_ui::take_lane_menu(c, 1).empty());
}

TEST(TakeLaneCommands, TheToggleSitsByTheHeadersHeight) {
  using app::takes_ui::takes_toggle_rect;
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 63, true, true), (panels::Rect{8, 126, 21, 135}));
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 50, true, true), (panels::Rect{8, 139, 21, 148}));
  // "N TAKES" fits 66 points, "FLATTENED" takes 78.
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 64, false, true), (panels::Rect{12, 151, 78, 163}));
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 64, true, false), (panels::Rect{12, 151, 90, 163}));
  // A low full header: at the right end of the insert row, centred on it.
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 68, true, false), (panels::Rect{203, 150.625f, 281, 162.625f}));
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 120, true, true), (panels::Rect{12, 207, 78, 219}));
  // 66 pt and more without inserts: at the right, under the name, while the bottom is too close.
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 66, false, true), (panels::Rect{215, 149, 281, 161}));
  EXPECT_EQ(takes_toggle_rect(0, 304, 100, 120, false, true), (panels::Rect{12, 207, 78, 219}));
}

// The track header's insert row leaves the toggle its room at every header height: the toggle
// never overlaps the row, and the row only gives room up when the toggle comes into it.
TEST(TakeLaneCommands, TheInsertRowLeavesTheToggleItsRoom) {
  for (const bool flattened : {false, true}) {
    model::Track t;
    model::Clip c;
    c.id = "c";
    ::takes::TakeGroup g;
    g.takes.resize(2);
    if (flattened) g.flat_at = 0.0;
    c.takes = g;
    t.clips.push_back(c);
    for (float d = 66; d <= 120; d += 1) {
      const float T = 100, L = 0, Rr = 304;
      const float a = T + 47 + 13 * std::clamp((d - 66) / 16, 0.0f, 1.0f);
      const app::views::Rect row{L + 13, a, std::max(Rr - 23, L + 31), a + 16};
      const float room = app::track_inserts::takes_badge_clearance({L, T, Rr, T + d}, t, row);
      const float row_right = std::max(row.right - room, row.left);
      const panels::Rect tog = app::takes_ui::takes_toggle_rect(L, Rr, T, d, true, !flattened);
      const bool overlaps =
          tog.left < row_right && row.left < tog.right && tog.top < row.bottom && row.top < tog.bottom;
      EXPECT_FALSE(overlaps) << d << " " << flattened;
      EXPECT_EQ(room > 0, tog.left > row.left + 50) << d << " " << flattened;
      if (room > 0) {
        EXPECT_FLOAT_EQ(room, tog.width() + 8) << d;
      }
    }
  }
}

TEST(TakeLaneCommands, TheAutoCompReplyNamesTheTakesAndSwitches) {
  using app::takes_ui::comp_auto_text;
  EXPECT_EQ(comp_auto_text({{"takes_used", {1, 3}}, {"switches", 2}}),
            "Comped from takes 1, 3 with 2 switches");
  EXPECT_EQ(comp_auto_text({{"takes_used", {2}}, {"switches", 1}}), "Comped from take 2 with 1 switch");
  EXPECT_EQ(comp_auto_text(Json::object()), "Comped from takes  with 0 switches");
  EXPECT_EQ(comp_auto_text({{"takes_used", {2}}, {"switches", "many"}}),
            "Comped from take 2 with 0 switches");
}

TEST(TakeLaneCommands, BuildersFollowTheGesture) {
  model::Clip c = model::Clip::audio("c", "asset", 10.0, 4.0);
  c.offset = 1;
  ::takes::TakeGroup g;
  g.takes.resize(2);
  g.length = 6;
  g.comp = {{0, 3, 0, 0}, {3, 6, 1, 0.02}};
  c.takes = g;
  EXPECT_DOUBLE_EQ(app::takes_ui::timeline_of(c, 3), 12);
  // Limits: 5 ms inside the neighbours and the clip (the second segment runs past the clip).
  const auto [lo, hi] = app::takes_ui::boundary_limits(c, 1);
  EXPECT_DOUBLE_EQ(lo, 10.005);
  EXPECT_DOUBLE_EQ(hi, 13.995);
  // Unchanged drags send nothing; a moved one is rounded to 10 µs, a fade to 0.1 ms.
  EXPECT_EQ(app::takes_ui::boundary_command({"c", 1, 12, 0.02, false}, c), std::nullopt);
  EXPECT_EQ(app::takes_ui::boundary_command({"c", 1, 12.5, 0.02, true}, c), std::nullopt);
  EXPECT_EQ(*app::takes_ui::boundary_command({"c", 1, 12.1234567, 0.02, false}, c),
            (Json{{"target", "c"}, {"index", 1}, {"time", 12.12346}}));
  EXPECT_EQ(*app::takes_ui::boundary_command({"c", 1, 12, 0.12345, true}, c),
            (Json{{"target", "c"}, {"index", 1}, {"crossfade_ms", 123.5}}));
  // Strokes: 3 pt paint, 2 pt do not (at 100 pt/s); the range in order.
  EXPECT_EQ(app::takes_ui::paint_command({"c", 0, 0.0, 0.02}, 100), std::nullopt);
  const auto painted = app::takes_ui::paint_command({"c", 0, 0.03, 0.0}, 100);
  ASSERT_TRUE(painted.has_value());
  EXPECT_EQ((*painted)["segments"][0], (Json{{"take", 1}, {"start", 0.0}, {"end", 0.03}}));
  // A click past the last segment's end inside the clip takes the last segment; its own crossfade.
  c.takes->length = 4;
  c.takes->comp = {{0, 3, 0, 0}, {3, 4, 1, 0.02}};
  const auto click = app::takes_ui::row_click_command(c, 0, 13.5);  // group time 4.5
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ((*click)["crossfade_ms"], 20.0);
  EXPECT_EQ((*click)["segments"][0], (Json{{"take", 1}, {"start", 12.0}, {"end", 13.0}}));
  EXPECT_EQ(app::takes_ui::row_click_command(c, 0, 10.5), std::nullopt);  // take 1 already plays
}

}  // namespace
