// The arrangement against a real engine without a display: gestures given through the
// raw-input hook leave as the named commands with their arguments (recorded at the sender),
// and the project changes when they run; the pure mappings and hit zones.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app/arrange/import_file.h"
#include "app/app/arrange/track_selection_app.h"
#include "app/app/edit_actions.h"
#include "app/app/picker/picker_app.h"
#include "app/app/tempo/meter_picker_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_replies.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/clip_gesture.h"
#include "app/features/arrange/clip_lanes.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/arrange/loop_range.h"
#include "app/features/arrange/marker_strip.h"
#include "app/features/arrange/peaks.h"
#include "app/features/arrange/timeline.h"
#include "app/features/arrange/track_header.h"
#include "app/features/arrange/track_selection.h"
#include "app/features/inspector/param_model.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/strip_widgets.h"
#include "app/features/picker/picker.h"
#include "app/features/tempo/meter_picker.h"
#include "app/features/tempo/tempo_lane.h"
#include "app/kit/cloud/hover_tooltip.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/widgets/draw.h"
#include "app/kit/widgets/widgets.h"
#include "engine/automation/lanes.h"
#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "panels/widgets.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"
#include "ui/actions/key_codes.h"
#include "ui/view_calc/stretch_badge.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
using test_app::down;
using test_app::mods;
using test_app::move;
using test_app::up;

using test_app::k_lanes_left;
using test_app::k_lanes_top;
using test_app::k_row;
using test_app::row_mid;
using test_app::x_at;

class Arrangement : public test_app::ArrangementTest {
 protected:
  void SetUp() override {
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    bus_ = a_.setup("track_add", {{"kind", "bus"}, {"name", "Bus"}})["id"];
    keys2_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys 2"}})["id"];
    clip_ = a_.setup("midi_clip_create",
                     {{"track", keys_},
                      {"start", 1.0},
                      {"length", 2.0},
                      {"notes", Json::array({{{"pitch", 60}, {"start", 0.0}, {"length", 1.0}}})}})["id"];
    idle();
  }

  std::string keys_, bus_, keys2_, clip_;
};

TEST(ArrangeMappings, TimeAndRowsRoundTrip) {
  const app::arrange::time_to_x tx{304, 12.5, 58};
  const app::arrange::x_to_time xt{304, 12.5, 58};
  for (double t : {0.0, 12.5, 13.37, 600.0}) EXPECT_NEAR(xt(tx(t)), t, 1e-4) << t;
  for (float x : {304.0f, 305.5f, 1599.0f}) EXPECT_NEAR(tx(xt(x)), x, 1e-3) << x;
  const std::vector<float> tops{0, 68, 136, 204};
  const app::arrange::row_y ry{&tops, 48, 10};
  EXPECT_FLOAT_EQ(ry(0), 38);
  EXPECT_FLOAT_EQ(ry(2), 174);
  EXPECT_FLOAT_EQ(ry(9), 242);  // below the last row: the last row's top
  model::Project p = model::Project::new_("x", 48000);
  p.tracks.resize(3);
  const app::arrange::RowLayout rows = app::arrange::row_layout(p, 68, 48, 10);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(rows.y(i), ry(i));
    EXPECT_EQ(rows.row_at(rows.y(i) + 1), i);
  }
  EXPECT_EQ(rows.row_at(rows.y(3) + 1), 3u);  // below the tracks: no row
}

TEST(ArrangeMappings, HitZonesFollowTheClipsWidthAndKind) {
  model::Project p = model::Project::new_("x", 48000);
  p.tracks.resize(1);
  model::Clip audio = model::Clip::audio("a", "asset", 1.0, 2.0);
  audio.id = "a";
  audio.fade_in = 0.5;
  p.tracks[0].clips = {audio};
  app::arrange::LaneContext lanes{
      &p, {{304, 48, 1600, 900}, 0, 100}, app::arrange::row_layout(p, 68, 48, 0), 68};
  using Z = app::arrange::ClipZone;
  struct Case {
    float x, y;
    std::optional<Z> zone;
  } cases[] = {
      {404 + 3, 48 + 40, Z::left_edge}, {604 - 3, 48 + 40, Z::right_edge}, {500, 48 + 40, Z::body},
      {404 + 50, 48 + 20, Z::fade_in},  {604 - 4, 48 + 20, Z::fade_out},   {403, 48 + 40, std::nullopt},
      {500, 48 + 1, std::nullopt},      {500, 48 + 67, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto hit = app::arrange::clip_at(lanes, {c.x, c.y});
    ASSERT_EQ(hit.has_value(), c.zone.has_value()) << c.x << "," << c.y;
    if (hit) {
      EXPECT_EQ(hit->zone, *c.zone) << c.x << "," << c.y;
    }
  }
  // At 10 points per second the clip is 20 pt wide: body only.
  lanes.view.zoom = 10;
  EXPECT_EQ(app::arrange::clip_at(lanes, {304 + 10 + 1, 48 + 40})->zone, Z::body);
}

TEST_F(Arrangement, DraggingAClipBodyMovesItOnRelease) {
  drag(500, row_mid(0), 550, row_mid(0));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_move");
  EXPECT_EQ(sent[0].args, (Json{{"clip", clip_}, {"start", 1.5}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_DOUBLE_EQ(clip(clip_)->start, 1.5);
}

TEST_F(Arrangement, SnappedMovesLandOnTheGrid) {
  a_.app->shared_views.arrange.snap = true;  // adaptive at 100 pt/s and 120 bpm: an eighth note (0.25 s)
  drag(500, row_mid(0), 537, row_mid(0));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0].args["start"].get<double>(), 1.25);
  // Alt bypasses the grid.
  drag(500, row_mid(0), 537, row_mid(0), app::shell::k_mod_alt);
  EXPECT_DOUBLE_EQ(a_.sent().at(0).args["start"].get<double>(), 1.37);
}

TEST_F(Arrangement, MovingToAnotherInstrumentTrackNamesIt) {
  drag(500, row_mid(0), 500, row_mid(2));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"clip", clip_}, {"start", 1.0}, {"track", keys2_}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(a_.app->project->tracks[0].clips.empty());
  EXPECT_EQ(a_.app->project->tracks[2].clips.size(), 1u);
}

TEST_F(Arrangement, BadDropsSendNothingOrKeepTheLastGoodPlace) {
  // Dropped on the bus: the bus cannot hold it, the last accepted track (its own) stays, and
  // with no time change nothing is sent.
  drag(500, row_mid(0), 500, row_mid(1));
  EXPECT_TRUE(a_.sent().empty());
  // Onto itself: a press and a small move back to the start sends nothing.
  drag(500, row_mid(0), 500, row_mid(0));
  EXPECT_TRUE(a_.sent().empty());
  // Before time zero: the clip stops at 0.
  drag(500, row_mid(0), 200, row_mid(0));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0].args["start"].get<double>(), 0.0);
}

TEST_F(Arrangement, TrimmingEdgesSendsClipSetAndKeepsNotesInPlace) {
  drag(x_at(3.0) - 2, row_mid(0), x_at(3.5), row_mid(0));
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"clip", clip_}, {"length", 2.5}}));
  ASSERT_TRUE(a_.apply(sent));
  drag(x_at(1.0) + 2, row_mid(0), x_at(1.5), row_mid(0));
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args,
            (Json{{"clip", clip_}, {"start", 1.5}, {"length", 2.0}, {"keep_notes_in_place", true}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_DOUBLE_EQ(clip(clip_)->start, 1.5);
  EXPECT_DOUBLE_EQ(clip(clip_)->length, 2.0);
}

TEST_F(Arrangement, DraggingBelowTheLastTrackMakesANewTrackAndOptionCopies) {
  const float below = k_lanes_top + 3 * k_row + 20;
  drag(500, row_mid(0), 500, below, app::shell::k_mod_alt);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_to_new_track");
  EXPECT_EQ(sent[0].args, (Json{{"clip", clip_}, {"start", 1.0}, {"copy", true}}));
  ASSERT_TRUE(a_.apply(sent));
  ASSERT_EQ(a_.app->project->tracks.size(), 4u);
  EXPECT_EQ(a_.app->project->tracks[0].clips.size(), 1u);  // a copy leaves the original
  EXPECT_EQ(a_.app->project->tracks[3].clips.size(), 1u);
  ASSERT_TRUE(a_.app->status);
  EXPECT_EQ(a_.app->status->text.rfind("New track ", 0), 0u) << a_.app->status->text;
}

// The new-track row and the moved clip are drawn only while the dragged clip is in the project.
TEST_F(Arrangement, ADragWhoseClipIsGoneShowsNoNewTrackRow) {
  const float below = k_lanes_top + 3 * k_row + 20;
  const ImU32 band = app::widgets::unmultiplied(13, 10, 4, 15);
  frame({{mods(0), move(500, row_mid(0)), down(500, row_mid(0))}});
  frame({{move(500, (row_mid(0) + below) / 2)}});
  frame({{move(500, below)}});
  EXPECT_GT(test_app::painted_packed(band, 0, 0, 1600, 900), 0u);
  ASSERT_TRUE(a_.apply({{"clip_delete", {{"clip", clip_}}}}));
  frame({{move(501, below)}});
  EXPECT_EQ(test_app::painted_packed(band, 0, 0, 1600, 900), 0u);
  frame({{up(501, below)}});
}

TEST_F(Arrangement, AMultiClipMoveIsOneGestureForEveryClip) {
  const std::string second =
      a_.setup("midi_clip_create", {{"track", keys2_}, {"start", 4.0}, {"length", 1.0}})["id"];
  click(500, row_mid(0));
  click(x_at(4.5), row_mid(2), app::shell::k_mod_shift);
  ASSERT_EQ(a_.app->selection.selected_clips.size() + (a_.app->selection.selected_clip ? 1 : 0), 2u);
  drag(500, row_mid(0), 450, row_mid(0));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 2u);
  const Json gesture = sent[0].args["gesture"];
  ASSERT_TRUE(gesture.is_string());
  EXPECT_EQ(gesture.get<std::string>().rfind("multi-", 0), 0u);
  EXPECT_EQ(sent[0].args["start"], 0.5);
  EXPECT_EQ(sent[1].args, (Json{{"clip", second}, {"start", 3.5}, {"gesture", gesture}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_DOUBLE_EQ(clip(second)->start, 3.5);
  EXPECT_EQ(a_.engine->project().tracks.size(), 3u);
}

TEST_F(Arrangement, TheCutToolSplitsWhereClickedAndRefusesNearTheEdge) {
  a_.app->shared_views.arrange.cut_tool = true;
  click(x_at(1.005), row_mid(0));
  EXPECT_TRUE(a_.sent().empty());
  ASSERT_TRUE(a_.app->status);
  EXPECT_EQ(a_.app->status->text, "Too close to the clip's edge to cut there.");
  EXPECT_FALSE(a_.app->status->error);
  click(x_at(2.0), row_mid(0));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_split");
  EXPECT_EQ(sent[0].args, (Json{{"clip", clip_}, {"time", 2.0}}));
  ASSERT_TRUE(a_.apply(sent));
  ASSERT_EQ(a_.app->project->tracks[0].clips.size(), 2u);
  // The reply selects the right-hand piece.
  EXPECT_EQ(a_.app->selection.selected_clip, a_.app->project->tracks[0].clips[1].id);
}

TEST_F(Arrangement, DoubleClickOnAnInstrumentLaneMakesAOneBarClip) {
  const float x = x_at(4.6), y = row_mid(2);
  double_click(x, y);
  idle();
  // The bus lane makes nothing.
  double_click(x, row_mid(1));
  idle();
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_clip_create");
  EXPECT_EQ(sent[0].args, (Json{{"track", keys2_}, {"start", 4.0}, {"length", 2.0}}));  // bar 3 at 120 bpm
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(a_.app->project->tracks[2].clips.size(), 1u);
  EXPECT_EQ(a_.app->panels.lower_tab, app::layout::LowerTab::editor);
  EXPECT_EQ(a_.app->selection.selected_clip, a_.app->project->tracks[2].clips[0].id);
}

TEST_F(Arrangement, DoubleClickOnAClipOpensItsEditorWithTheKeyboard) {
  const float x = x_at(2.0), y = row_mid(0);
  double_click(x, y);
  EXPECT_EQ(a_.app->panels.lower_tab, app::layout::LowerTab::editor);
  EXPECT_EQ(a_.app->selection.selected_clip, clip_);
  EXPECT_TRUE(a_.app->selection.notes_focus) << "select-all takes the opened clip's notes";
  idle();
  // A press anywhere in the lanes gives the keyboard back to the clips.
  frame({{move(x_at(6.0), row_mid(1)), down(x_at(6.0), row_mid(1))}});
  frame({{up(x_at(6.0), row_mid(1))}});
  EXPECT_FALSE(a_.app->selection.notes_focus);
}

TEST_F(Arrangement, RulerSeeksOnlyWhenTheSnappedTimeChanges) {
  a_.app->shared_views.arrange.snap = true;
  frame({{move(x_at(2.0), 25), down(x_at(2.0), 25)}});
  frame({{move(x_at(2.02), 25)}});  // snaps to the same eighth
  frame({{move(x_at(2.3), 25)}});
  frame({{up(x_at(2.3), 25)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, (Json{{"time", 2.0}}));
  EXPECT_EQ(sent[1].args, (Json{{"time", 2.25}}));
}

TEST_F(Arrangement, TheLoopBandDrawsMovesAndSwitchesTheLoop) {
  // A new range drawn in the band (inside the default loop, Shift draws anew).
  drag(x_at(1.0), 5, x_at(3.0), 5, app::shell::k_mod_shift);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "transport_set");
  EXPECT_EQ(sent[0].args, (Json{{"loop_start", 1.0}, {"loop_end", 3.0}, {"loop_enabled", true}}));
  ASSERT_TRUE(a_.apply(sent));
  // Moving the body keeps its length; a press and release in place sends nothing.
  drag(x_at(2.0), 5, x_at(2.5), 5);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"loop_start", 1.5}, {"loop_end", 3.5}, {"loop_enabled", true}}));
  ASSERT_TRUE(a_.apply(sent));
  click(x_at(2.0), 5);
  EXPECT_TRUE(a_.sent().empty());  // a click in the band neither seeks nor changes the loop
  double_click(x_at(2.0), 5);
  idle();
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);  // a double click turns the loop off
  EXPECT_EQ(sent[0].args, (Json{{"loop_enabled", false}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_FALSE(a_.app->project->loop_enabled);
  // Re-drawing the same range of a loop that is off turns it on (pressed away from the edge,
  // snapped onto it).
  a_.app->shared_views.arrange.snap = true;
  drag(x_at(1.4), 5, x_at(3.5), 5);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"loop_start", 1.5}, {"loop_end", 3.5}, {"loop_enabled", true}}));
}

TEST_F(Arrangement, TheLoopBandPointerShowsWhatAPressWouldDo) {
  a_.setup("transport_set", {{"loop_start", 1.0}, {"loop_end", 3.0}, {"loop_enabled", true}});
  idle();
  struct Case {
    float x;
    int keys;
    ImGuiMouseCursor hover, dragging;
    bool body_lit;  // the band in its hovered colour
  } const cases[] = {
      {x_at(1.0), 0, ImGuiMouseCursor_ResizeEW, ImGuiMouseCursor_ResizeEW, false},
      {x_at(3.0), 0, ImGuiMouseCursor_ResizeEW, ImGuiMouseCursor_ResizeEW, false},
      {x_at(2.0), 0, ImGuiMouseCursor_Hand, ImGuiMouseCursor_Hand, true},
      // Shift only changes what a press does: the body stays hovered, without the hand.
      {x_at(2.0), app::shell::k_mod_shift, ImGuiMouseCursor_Arrow, ImGuiMouseCursor_TextInput, true},
      {x_at(5.0), 0, ImGuiMouseCursor_Arrow, ImGuiMouseCursor_TextInput, false},
  };
  for (const Case& c : cases) {
    frame({{mods(c.keys), move(c.x, 5)}});
    EXPECT_EQ(ImGui::GetMouseCursor(), c.hover) << c.x << " " << c.keys;
    EXPECT_EQ(test_app::painted(0xc89a52, x_at(1.0) - 1, 0, x_at(3.0) + 1, 40) > 0, c.body_lit)
        << c.x << " " << c.keys;
    frame({{down(c.x, 5)}});
    frame({{move(c.x + 30, 5)}});
    EXPECT_EQ(ImGui::GetMouseCursor(), c.dragging) << c.x << " " << c.keys;
    frame({{up(c.x + 30, 5)}});
    idle();
    a_.sent();
  }
}

TEST(ArrangeLoop, EdgesSwapWhenTheyCrossAndTheTipCountsBars) {
  model::Project p = model::Project::new_("x", 48000);
  p.loop_start = 2;
  p.loop_end = 2.05;  // 5 pt wide at 100 pt/s
  const ::tempo::TempoMap map(120, 4, 4);
  const app::arrange::TimeView view{{304, 48, 1600, 900}, 0, 100};
  const app::arrange::SnapFn exact = [](double t) { return std::max(t, 0.0); };
  using M = app::arrange::LoopDrag::Mode;
  EXPECT_EQ(app::arrange::loop_begin(p, map, view, view.x(2.025), false, exact).mode, M::start_edge);
  EXPECT_EQ(app::arrange::loop_begin(p, map, view, view.x(2.05) + 2 + 6, false, exact).mode, M::draw);
  p.loop_end = 4;
  auto d = app::arrange::loop_begin(p, map, view, view.x(2), false, exact);
  ASSERT_EQ(d.mode, M::start_edge);
  app::arrange::loop_update(d, map, view, view.x(5), exact);
  EXPECT_EQ(d.mode, M::end_edge);
  EXPECT_DOUBLE_EQ(d.a, 4);
  EXPECT_DOUBLE_EQ(d.b, 5);
  EXPECT_EQ(app::arrange::loop_begin(p, map, view, view.x(3), true, exact).mode,
            M::draw);  // Shift draws anew
  EXPECT_EQ(app::arrange::loop_tip(map, 0, 4), "1.1 \u2013 3.1  \u00b7  2 bars");
  EXPECT_EQ(app::arrange::loop_tip(map, 0, 2), "1.1 \u2013 2.1  \u00b7  1 bar");
  EXPECT_EQ(app::arrange::loop_tip(map, 0.5, 3.75), "1.2 \u2013 2.4  \u00b7  6.50 beats");
  // A range of 1 ms or less sends nothing.
  d.a = 1;
  d.b = 1.0005;
  EXPECT_FALSE(app::arrange::loop_end_args(d, p));
  // A range off the pixel grid goes out at 5 decimals.
  d.a = 1.0 / 3;
  d.b = 2.0 / 3;
  EXPECT_EQ(app::arrange::loop_end_args(d, p),
            (Json{{"loop_start", 0.33333}, {"loop_end", 0.66667}, {"loop_enabled", true}}));
}

TEST(ArrangeMarkers, SectionNamesPickTheirColourClass) {
  struct Case {
    const char* name;
    int cls;
  } cases[] = {{"Verse 2", 0},   {"verse", 0},    {"VERSE 12", 0},   {"verse12", 0},     {"Drop", 1},
               {"Chorus 2 ", 1}, {"hook 3\t", 1}, {"Pre-Chorus", 3}, {"prechorus 2", 3}, {"Outro", 5},
               {"Coda", 4},      {"Verse A", 4},  {" bridge 3", 2}};
  for (const Case& c : cases) EXPECT_EQ(app::arrange::section_kind(c.name), c.cls) << c.name;
  const auto own = app::arrange::marker_colour("Verse", "#102030");
  EXPECT_EQ(own.r, 0x10);
  EXPECT_EQ(own.b, 0x30);
}

TEST_F(Arrangement, MarkersAreDraggedSeekedOnClickAndAddedOnDoubleClick) {
  const std::string verse = a_.setup("marker_add", {{"name", "Verse"}, {"time", 1.0}})["id"];
  idle();
  const float y = k_lanes_top - 9;  // the marker strip's middle
  drag(x_at(1.1), y, x_at(1.6), y);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "marker_set");
  EXPECT_EQ(sent[0].args, (Json{{"marker", verse}, {"time", 1.5}}));
  ASSERT_TRUE(a_.apply(sent));
  click(x_at(1.6), y);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"time", 1.5}}));
  // Dropped past the strip's right edge, where its section is out of sight, the marker still
  // lands.
  drag(x_at(1.6), y, 1700, y);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "marker_set");
  EXPECT_GT(sent[0].args["time"].get<double>(), 12.0);
  ASSERT_TRUE(a_.apply(sent));
  // A double-click on the empty strip adds the next section at the snapped time.
  a_.app->shared_views.arrange.snap = true;
  const float x = x_at(0.6);
  double_click(x, y);
  idle();
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "marker_add");
  EXPECT_EQ(sent[0].args, (Json{{"name", "Section 2"}, {"time", 0.5}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(a_.app->project->markers.size(), 2u);
  // Its name field is open at once: what is typed next names it.
  ASSERT_TRUE(a_.app->shared_views.arrange.marker_rename);
  frame({});
  frame({});
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("Intro");
  frame({});
  EXPECT_EQ(a_.app->shared_views.arrange.marker_rename->text, "Intro");
  io.KeyMap[ImGuiKey_Enter] = 257;
  io.KeysDown[257] = true;
  frame({});
  io.KeysDown[257] = false;
  frame({});
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "marker_set");
  EXPECT_EQ(sent[0].args["name"], "Intro");
}

TEST_F(Arrangement, ARefusedSectionAddShowsItsErrorAndOpensNoNameField) {
  const float y = k_lanes_top - 9;  // the marker strip's middle
  const float x = x_at(0.6);
  double_click(x, y);
  idle();
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].name, "marker_add");
  auto it = a_.app->reply_fns.find(sent[0].id);
  ASSERT_NE(it, a_.app->reply_fns.end());
  ASSERT_TRUE(it->second);
  it->second(*a_.app, commands::error("no room for another marker"));
  ASSERT_TRUE(a_.app->status);
  EXPECT_EQ(a_.app->status->text, "no room for another marker");
  EXPECT_TRUE(a_.app->status->error);
  EXPECT_FALSE(a_.app->shared_views.arrange.marker_rename);
}

TEST_F(Arrangement, AMarkersGripIsAsWideAsItsNameInCharacters) {
  // Ten two-byte letters: 10 x 6.4 + 16 = 80 points from the marker, inside a 200-point section.
  a_.setup("marker_add",
           {{"name", "\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4"}, {"time", 1.0}});
  idle();
  const float y = k_lanes_top - 9;
  click(x_at(1.7), y);
  EXPECT_EQ(a_.sent().size(), 1u);  // on the name: the playhead moves there
  click(x_at(2.1), y);
  EXPECT_TRUE(a_.sent().empty());  // past it: the strip, where a click does nothing
}

TEST(ArrangeClips, StretchBadgeNamesRatioPitchWarpAndFollow) {
  model::Clip c = model::Clip::audio("a", "ast1", 0, 3);
  EXPECT_EQ(app::arrange::stretch_badge_text(c), std::nullopt);
  c.stretch.emplace();
  c.stretch->source_asset = "src";
  c.stretch->rendered_asset = "ast1";  // the clip plays the stretch's render
  c.stretch->source_length = 2;
  c.stretch->length = 3;
  c.stretch->pitch = -2;
  c.stretch->follow_tempo = true;
  c.stretch->markers = {{1.0, 1.5}, {1.5, 2.0}};  // the second is off the line (1.5 × 1.5 = 2.25)
  EXPECT_EQ(app::arrange::stretch_badge_text(c), "\u00d71.5  \u22122 st  warp  follow");
  c.stretch->rendered_asset = "other";  // the clip no longer plays the render: no badge
  EXPECT_EQ(app::arrange::stretch_badge_text(c), std::nullopt);
}

TEST(ArrangeAutomation, LaneTargetsAndModeLetters) {
  using app::automation_ui::lane_target;
  EXPECT_EQ(lane_target("t1", "volume"), (Json{{"target", "t1"}, {"param", "volume"}}));
  EXPECT_EQ(lane_target("t1", "send:bus9"), (Json{{"target", "t1"}, {"send", "bus9"}}));
  const auto fx = lane_target("master", automation::fx_key("fx_1", "mix"));
  EXPECT_EQ(fx, (Json{{"target", "master"}, {"plugin", "fx_1"}, {"param", "mix"}}));
  EXPECT_EQ(app::arrange::mode_letter(automation::Mode::read), 'A');
  EXPECT_EQ(app::arrange::mode_letter(automation::Mode::touch), 'T');
  EXPECT_EQ(app::arrange::mode_letter(automation::Mode::latch), 'L');
  EXPECT_EQ(app::arrange::mode_letter(automation::Mode::write), 'W');
}

TEST_F(Arrangement, ShownAutomationLanesTakeRowsWithTheirHeaders) {
  const Json shown = a_.setup("automation_lane", {{"target", keys_}, {"param", "volume"}, {"shown", true}});
  ASSERT_FALSE(shown.contains("error")) << shown.dump();
  const auto rows = app::arrange::row_layout(*a_.app->project, 68, k_lanes_top, 0);
  EXPECT_EQ(rows.top, (std::vector<float>{0, 128, 196, 264}));
  idle();
  // The lane's header lies under the first track: its On switch and hide button.
  const float y = k_lanes_top + 68 + 15;
  click(304 - 106 + 15, y);
  click(304 - 64, y);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].args, (Json{{"target", keys_}, {"param", "volume"}, {"read", false}}));
  EXPECT_EQ(sent[1].args, (Json{{"target", keys_}, {"param", "volume"}, {"shown", false}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(app::arrange::row_layout(*a_.app->project, 68, k_lanes_top, 0).top[1], 68);
  EXPECT_EQ(app::automation_ui::short_value("-12.0 dB"), "-12");
  EXPECT_EQ(app::automation_ui::short_value("-6.5 dB"), "-6.5");
  EXPECT_EQ(app::automation_ui::short_value("12.00 kHz"), "12 kHz");
  EXPECT_EQ(app::automation_ui::short_value("10.50 kHz"), "10.50 kHz");
}

TEST_F(Arrangement, TheMastersShownLanesFollowTheAddTrackRow) {
  const Json shown =
      a_.setup("automation_lane", {{"target", "master"}, {"param", "volume"}, {"shown", true}});
  ASSERT_FALSE(shown.contains("error")) << shown.dump();
  idle();
  // Three tracks, the 44-pt add row, the 22-pt "Master" strip, then the lane's header.
  click(304 - 106 + 15, k_lanes_top + 3 * k_row + 44 + 22 + 15);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"target", "master"}, {"param", "volume"}, {"read", false}}));
}

TEST_F(Arrangement, TheAddRowButtonsOutlineWholePixelsBetweenRows) {
  // Rows of 60.25 points leave the add row a quarter point off the pixel grid. The record
  // button stands apart from its neighbours, so its sides can be measured alone.
  a_.app->shared_views.arrange.track_height = 60.25f;
  idle();
  const float y = k_lanes_top + 3 * 60.25f;
  const test_app::OutlineCase record[] = {{"record button",
                                           panels::theme::packed(panels::theme::k_divider),
                                           198,
                                           y + 7,
                                           230,
                                           y + 33,
                                           3,
                                           {198.5, 229.5, 236.5, 261.5}}};
  test_app::expect_outlines(record);
}

TEST_F(Arrangement, TheAddRowIconsAreAmberAtRest) {
  // The five buttons from x 46, 36 apart, the record button 8 further; the pointer is away.
  const float y = k_lanes_top + 3 * k_row;
  for (const float x : {46.0f, 82.0f, 118.0f, 154.0f, 198.0f}) {
    EXPECT_GT(test_app::painted(0xe3a545, x + 1, y + 8, x + 31, y + 32), 0u) << x;
    EXPECT_EQ(test_app::painted(0x9aa0a9, x + 1, y + 8, x + 31, y + 32), 0u) << x;
  }
}

TEST(ArrangeTempo, ScaleAndLabels) {
  const auto scale = app::tempo_ui::tempo_scale({{0, 120, false}}, 30, 84);
  EXPECT_DOUBLE_EQ(scale.top, 135);
  EXPECT_DOUBLE_EQ(scale.bottom, 105);
  EXPECT_FLOAT_EQ(scale.y(120), 60.5f);
  EXPECT_NEAR(scale.bpm_at(scale.y(131.5)), 131.5, 1e-4);
  EXPECT_EQ(app::tempo_ui::format_trimmed(120.0), "120");
  EXPECT_EQ(app::tempo_ui::format_trimmed(120.5), "120.5");
}

TEST(ArrangeTempo, SentBeatsAndTempiAreTheShortDecimals) {
  // A beat to four decimals and a tempo to 0.1 or 0.5 bpm go out as those decimals exactly,
  // not a step multiplied back (61667 × 0.0001 is 6.1667000000000005).
  const struct {
    double value, per_unit, want;
  } cases[] = {
      {4 + 130.0 / 60, 10000, 6.1667},
      {1.23449, 10000, 1.2345},
      {120.14, 10, 120.1},
      {120.26, 2, 120.5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::tempo_ui::round_per(c.value, c.per_unit), c.want) << c.value << " " << c.per_unit;
}

TEST(ArrangeTempo, ADraggedPointStaysInsideItsNeighbours) {
  const std::vector<::tempo::TempoPoint> pts{{0, 120, false}, {4, 130, false}, {8, 140, false}};
  const struct {
    std::size_t index;
    double beat;
    std::optional<double> want;
  } cases[] = {
      {0, 3, 0},             // the first point stays at the start
      {1, 0.1, 0.25},        // a quarter beat after its left neighbour
      {1, 9, 7.75},          // a quarter beat before its right neighbour
      {1, 5, 5},             // free between them
      {2, 100, 100},         // the last has no right limit
      {3, 5, std::nullopt},  // gone from a newer snapshot: nothing to clamp against
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::tempo_ui::dragged_point_beat(pts, c.index, c.beat), c.want) << c.index << " " << c.beat;
  // Neighbours closer than half a beat: the right limit is raised to the left one.
  const std::vector<::tempo::TempoPoint> close{
      {0, 120, false}, {4, 120, false}, {4.25, 120, false}, {4.4, 120, false}};
  EXPECT_EQ(app::tempo_ui::dragged_point_beat(close, 2, 9), 4.25);
}

TEST_F(Arrangement, TheTempoLaneAddsAndMovesPointsAndMovesMeterFlags) {
  a_.app->shared_views.arrange.tempo_lane_mode = 1;
  idle();
  // A double-click on the empty lane at 2 s and 130 bpm adds a point (at beat 4).
  auto scale = app::tempo_ui::tempo_scale({{0, 120, false}}, 30, 84);
  // (The toolkit floors pointer positions: whole points keep the arithmetic exact.)
  float x = x_at(2.0), y = std::round(scale.y(130));
  double_click(x, y);
  idle();
  ASSERT_TRUE(a_.settle([&] { return a_.app->project->tempo.points.size() == 2; }));
  EXPECT_DOUBLE_EQ(a_.app->project->tempo.points[1].beat, 4);
  EXPECT_DOUBLE_EQ(a_.app->project->tempo.points[1].bpm, 130);
  // Dragging it one second later keeps its tempo and lands on the committed map's beat there.
  scale = app::tempo_ui::tempo_scale(a_.app->project->tempo.points, 30, 84);
  y = std::round(scale.y(130));
  const double beat = std::round(::tempo::map_of(*a_.app->project).sec_to_beat(3.0) * 10000) / 10000;
  drag(x, y, x_at(3.0), y);
  ASSERT_TRUE(a_.settle([&] { return std::abs(a_.app->project->tempo.points[1].beat - beat) < 1e-6; }))
      << a_.app->project->tempo.points[1].beat;
  EXPECT_DOUBLE_EQ(a_.app->project->tempo.points[1].bpm, 130);
  // A meter change's flag dragged to a later bar.
  a_.setup("tempo_set", {{"bpm", 120}, {"time_sigs", Json::array()}});
  a_.setup("meter_set", {{"bar", 3}, {"sig", {3, 4}}});
  ASSERT_EQ(a_.app->project->tempo.sigs.size(), 1u);
  idle();
  drag(x_at(4.0) + 5, 38, x_at(8.1), 38);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "meter_set");
  EXPECT_EQ(sent[0].args, (Json{{"bar", 6}, {"from", 3}}));
}

TEST_F(Arrangement, AMeterFlagScrolledPastTheLaneEdgeTakesThePointerOnlyInsideTheLane) {
  // A change at bar 3 (4 s) with the view from 4.1 s: its flag stands 10 points left of the
  // lanes, its chip reaching into them.
  a_.app->shared_views.arrange.tempo_lane_mode = 1;
  a_.setup("meter_set", {{"bar", 3}, {"sig", {3, 4}}});
  a_.app->shared_views.arrange.view_start = 4.1;
  idle();
  const float drop = k_lanes_left + 400;  // 8.1 s: bar 6
  struct Case {
    float press_x;
    bool moves;
  };
  for (const Case c : {Case{k_lanes_left - 8, false}, Case{k_lanes_left + 4, true}}) {
    drag(c.press_x, 38, drop, 38);
    const auto sent = a_.sent();
    if (!c.moves) {
      EXPECT_TRUE(sent.empty()) << "a press over the header moved the flag";
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "meter_set");
    EXPECT_EQ(sent[0].args, (Json{{"bar", 6}, {"from", 3}}));
  }
}

TEST_F(Arrangement, TheMeterPickerSendsTheChosenMeterForItsBar) {
  bool applied = false;
  auto picker = [&](RawInput in) {
    ui_.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(0, 100));  // rows start at the window's left edge
      applied = app::tempo_ui::meter_picker(*a_.app, "test", {3, 4}, {{3, "Bar 3"}}) || applied;
    });
  };
  picker({});
  // One target: no APPLY FROM row; the grid follows the 14-point "METER" caption. Its second
  // cell is 3/4.
  const float grid_top = 100 + 14;
  const float x = 54 + 3 + 27, y = grid_top + 10;
  picker({{move(x, y), down(x, y)}});
  picker({{up(x, y)}});
  EXPECT_TRUE(applied);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "meter_set");
  EXPECT_EQ(sent[0].args, (Json{{"bar", 3}, {"sig", {3, 4}}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(a_.app->project->tempo.sigs.size(), 1u);
}

TEST_F(Arrangement, TheMeterFlagMenuSetsAndRemovesItsOwnChange) {
  // The flag of a change at bar index 4: the picker and "Remove this change" act on bar 5.
  ImVec2 end;  // where the menu ends: just under its last row, "Remove this change"
  auto menu = [&](RawInput in) {
    ui_.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(0, 100));
      app::tempo_ui::meter_flag_menu(*a_.app, {3, 4}, 4);
      end = ImGui::GetItemRectMin();
    });
  };
  menu({});
  // Under the 11.5-point heading and its 2 points of space, the grid's first cell (4/4).
  const float x = 27, y = 100 + 14 + 2 + 14 + 10;
  menu({{move(x, y), down(x, y)}});
  menu({{up(x, y)}});
  const float rx = end.x + 40, ry = end.y - 1 - app::widgets::menu_item_height("") / 2;
  EXPECT_GT(ry, y + 21);  // the removal comes after the picker
  menu({{move(rx, ry), down(rx, ry)}});
  menu({{up(rx, ry)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].name, "meter_set");
  EXPECT_EQ(sent[0].args, (Json{{"bar", 5}, {"sig", {4, 4}}}));
  EXPECT_EQ(sent[1].name, "meter_remove");
  EXPECT_EQ(sent[1].args, (Json{{"bar", 5}}));
}

TEST(MeterPicker, TheTopBarOffersTheSegmentAndANewChangeAtTheTransportBar) {
  struct Case {
    std::int64_t segment, transport;
    std::vector<std::pair<std::int64_t, std::string>> targets;
  } cases[] = {{1, 1, {{1, "Whole song"}}},
               {5, 9, {{5, "Bar 5 on"}, {9, "New change at bar 9"}}},
               {1, 3, {{1, "Whole song"}, {3, "New change at bar 3"}}}};
  for (const Case& c : cases) {
    const auto got = app::tempo_ui::meter_range_targets(c.segment, c.transport);
    ASSERT_EQ(got.size(), c.targets.size()) << c.segment << " " << c.transport;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].bar, c.targets[i].first);
      EXPECT_EQ(got[i].label, c.targets[i].second);
    }
  }
  EXPECT_EQ(app::tempo_ui::meter_change_count(1), "1 meter change in the tempo lane");
  EXPECT_EQ(app::tempo_ui::meter_change_count(3), "3 meter changes in the tempo lane");
}

TEST_F(Arrangement, TheMeterPickerAppliesFromTheChosenBarAndShowsTheLane) {
  // The picker at (0, 100): "APPLY FROM" 14 pt, the chips 20 pt and 4 pt of space, "METER"
  // 14 pt, then the grid of 54 × 21 cells 3 pt apart.
  const std::vector<app::tempo_ui::MeterTarget> two = app::tempo_ui::meter_range_targets(5, 9);
  std::vector<app::tempo_ui::MeterTarget> targets = two;
  bool applied = false;
  auto picker = [&](RawInput in) {
    ui_.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(0, 100));
      applied = app::tempo_ui::meter_picker(*a_.app, "range", {4, 4}, targets) || applied;
    });
  };
  auto press = [&](float x, float y) {
    picker({{move(x, y), down(x, y)}});
    picker({{up(x, y)}});
    picker({{move(5, 890)}});
  };
  const float grid_top = 100 + 14 + 20 + 4 + 14;
  a_.app->shared_views.arrange.tempo_lane_mode = 0;
  picker({});
  press(27, grid_top + 10);  // 4/4 for the first choice, bar 5
  EXPECT_TRUE(applied);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"bar", 5}, {"sig", {4, 4}}}));
  EXPECT_EQ(a_.app->shared_views.arrange.tempo_lane_mode, 2);  // hidden lane becomes automatic
  // The second chip, then 7/8 (second row, second cell) goes to bar 9.
  const float second = panels::widgets::text_width("Bar 5 on", 10.5f) + 16 + 3 + 10;
  press(second, 100 + 14 + 10);
  press(54 + 3 + 27, grid_top + 21 + 3 + 10);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"bar", 9}, {"sig", {7, 8}}}));
  // The remembered second choice is clamped to the only option: no chip row, grid higher up.
  targets = {{1, "Whole song"}};
  press(27, 100 + 14 + 10);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"bar", 1}, {"sig", {4, 4}}}));
  // From bar 1 the hidden lane stays hidden.
  a_.app->shared_views.arrange.tempo_lane_mode = 0;
  press(27, 100 + 14 + 10);
  EXPECT_EQ(a_.app->shared_views.arrange.tempo_lane_mode, 0);
  a_.sent();
}

TEST_F(Arrangement, TheTopBarPopupAppliesToTheSegmentInForceAtTheTransport) {
  // 4/4 for bars 1 to 4 (8 s at 120 bpm), 3/4 from bar 5 (1.5 s a bar): bar 9 starts at 14 s.
  a_.setup("meter_set", {{"bar", 5}, {"sig", {3, 4}}});
  a_.app->transport.position = 14.5;
  auto popup = [&](RawInput in) {
    ui_.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(0, 100));
      app::tempo_ui::meter_field_popup(*a_.app, *a_.app->project);
    });
  };
  popup({});
  const float grid_top = 100 + 14 + 20 + 4 + 14;  // with the APPLY FROM row: bar 5 on, bar 9
  popup({{move(27, grid_top + 10), down(27, grid_top + 10)}});
  popup({{up(27, grid_top + 10)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"bar", 5}, {"sig", {4, 4}}}));
}

TEST_F(Arrangement, TypedMetersAreParsedAndBadOnesSayWhy) {
  struct Case {
    std::string typed;
    std::optional<std::pair<int, int>> sent;
    std::string error;
  } cases[] = {{"  17/8 ", std::pair{17, 8}, ""},
               {"7/6", std::nullopt, "7/6: the bottom number must be 1, 2, 4, 8, 16 or 32"},
               {"33/8", std::nullopt, "33/8: the top number must be 1 to 32"},
               {"waltz", std::nullopt, "a meter looks like \"17/8\" or [17, 8]"},
               {"   ", std::nullopt, ""}};
  // "Set" sits right of the label, the 8-point gap, the 70-point field and 6 points.
  const float set_x = panels::widgets::text_width("Custom", 10.5f) + 8 + 70 + 6 + 20;
  for (const Case& c : cases) {
    std::string text = c.typed;
    bool applied = false;
    std::optional<std::string> error;
    app::app::AppSink sink(*a_.app);
    auto row = [&](RawInput in) {
      ui_.frame(in, [&](const app::views::Area&) {
        ImGui::SetCursorScreenPos(ImVec2(0, 100));
        app::tempo_ui::set_meter_text(text, sink, 3, applied, error);
      });
    };
    row({{move(set_x, 110)}});
    row({{down(set_x, 110)}});
    row({{up(set_x, 110)}});
    row({{move(5, 890)}});
    const auto sent = a_.sent();
    EXPECT_EQ(applied, c.sent.has_value()) << c.typed;
    EXPECT_EQ(error.value_or(""), c.error) << c.typed;
    if (c.sent) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].args, (Json{{"bar", 3}, {"sig", {c.sent->first, c.sent->second}}}));
      EXPECT_TRUE(text.empty());
    } else {
      EXPECT_TRUE(sent.empty()) << c.typed;
      EXPECT_EQ(text, c.typed);
    }
  }
}

// The header's volume fader: a Ctrl+click on it opens its field and moves nothing (the value is
// sent only when typed), a double-click or Ctrl+click on its readout opens the same kind of
// field, Return sends the value typed once, Escape nothing. Every header has its own field.
TEST_F(Arrangement, TheHeaderFaderTakesATypedValueAndACtrlClickMovesNothing) {
  ImGui::GetIO().KeyMap[ImGuiKey_Enter] = app::shell::key_codes::k_enter;
  ImGui::GetIO().KeyMap[ImGuiKey_Escape] = app::shell::key_codes::k_escape;
  const int enter = app::shell::key_codes::k_enter, escape = app::shell::key_codes::k_escape;
  a_.setup("track_set", {{"track", keys_}, {"volume_db", -6.0}});
  idle();
  const float y = k_lanes_top + 36.25f;  // the first header's fader row
  const auto key = [&](int code) {
    frame({{{app::shell::RawEvent::Kind::key_down, 0, 0, code, 0}}});
    frame({{{app::shell::RawEvent::Kind::key_up, 0, 0, code, 0}}});
  };
  struct Case {
    float x;
    bool ctrl;  // else a double-click
    const char* text;
    int end;
    std::optional<double> sent;
  };
  // The fader spans x 13 … 97, its readout from x 103.
  for (const Case& c : {Case{55, true, "-12", enter, -12.0}, Case{55, true, "3", escape, {}},
                        Case{112, false, "-inf", enter, -60.0}, Case{112, true, "+1.5 dB", enter, 1.5}}) {
    SCOPED_TRACE(c.text);
    if (c.ctrl) {
      frame({{mods(app::shell::k_mod_command), move(c.x, y), down(c.x, y)}});
      frame({{up(c.x, y)}});
      frame({{mods(0)}});
    } else {
      for (int i = 0; i < 2; ++i) {
        frame({{move(c.x, y), down(c.x, y)}});
        frame({{up(c.x, y)}});
      }
    }
    frame({});
    EXPECT_TRUE(a_.sent().empty()) << "the click alone moved the fader";
    ui_.frame({}, [&](const app::views::Area& area) {
      ImGui::GetIO().AddInputCharactersUTF8(c.text);
      test_app::draw_arrangement(*a_.app, area);
    });
    key(c.end);
    const auto sent = a_.sent();
    if (!c.sent) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].name, "track_set");
      EXPECT_EQ(sent[0].args["track"], keys_);
      EXPECT_DOUBLE_EQ(sent[0].args["volume_db"].get<double>(), *c.sent);
      EXPECT_EQ(sent[0].args["gesture"].get<std::string>().rfind("ui-", 0), 0u);
      ASSERT_TRUE(a_.apply(sent));
    }
    idle();
    EXPECT_TRUE(a_.sent().empty());
  }
}

TEST_F(Arrangement, TheHeaderPanLearnsForgetsAndStopsItsMidiMapping) {
  const float px = 145, py = k_lanes_top + 36.25f;  // the pan knob of the first header
  const ImGuiStyle& style = ImGui::GetStyle();
  auto menu_item = [&](int index) {
    frame({{move(px, py), down(px, py, 1)}});
    frame({{up(px, py, 1)}});
    const float x = px + style.WindowPadding.x + 10;
    const float y = py + style.WindowPadding.y +
                    ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(index) +
                    ImGui::GetFontSize() / 2;
    frame({{move(x, y), down(x, y)}});
    frame({{up(x, y)}});
    idle();
  };
  EXPECT_FALSE(app::views::learning_control(*a_.app->project, a_.app->shared_views.learn, keys_, "pan"));
  menu_item(0);  // "MIDI Learn"
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_learn");
  EXPECT_EQ(sent[0].args, (Json{{"on", true}, {"track", keys_}, {"param", "pan"}}));
  EXPECT_TRUE(app::views::learning_control(*a_.app->project, a_.app->shared_views.learn, keys_, "pan"));
  EXPECT_FALSE(app::views::learning_control(*a_.app->project, a_.app->shared_views.learn, keys_, "volume"));
  ASSERT_TRUE(a_.apply(sent));
  // While it learns, the menu's grey first line asks for the controller and "Cancel MIDI
  // Learn" follows it.
  frame({{move(px, py), down(px, py, 1)}});
  frame({{up(px, py, 1)}});
  const float line_top = py + style.WindowPadding.y;
  EXPECT_GT(test_app::painted(0x9aa0a9, px, line_top, px + 300, line_top + ImGui::GetFontSize()), 0u);
  frame({{move(5, 890), down(5, 890)}});  // the menu closes
  frame({{up(5, 890)}});
  idle();
  ASSERT_TRUE(a_.sent().empty());
  menu_item(1);  // "Cancel MIDI Learn"
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"on", false}}));
  EXPECT_FALSE(app::views::learning_control(*a_.app->project, a_.app->shared_views.learn, keys_, "pan"));
  ASSERT_TRUE(a_.apply(sent));
  // A learned pan offers to forget it, below "MIDI Learn again".
  a_.setup("midi_map_add",
           {{"map", {{"cc", 10}, {"track", keys_}, {"param", "pan"}, {"min", -1}, {"max", 1}}}});
  idle();
  menu_item(1);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_map_remove");
  EXPECT_EQ(sent[0].args, (Json{{"track", keys_}, {"param", "pan"}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(a_.app->project->midi_map.empty());
}

TEST_F(Arrangement, ViewFitsZoomsAboutThePointerAndFollowsThePlayhead) {
  app::views::ArrangeShared shared;
  app::arrange::ArrangeState st{shared};
  const model::Project& project = *a_.app->project;
  app::arrange::fit_to_song(st, project, 1000);
  EXPECT_DOUBLE_EQ(st.shared.px_per_sec, 58);  // no fit asked for
  st.shared.fit_pending = true;
  app::arrange::fit_to_song(st, project, 1000);
  EXPECT_FALSE(st.shared.fit_pending);
  EXPECT_DOUBLE_EQ(st.shared.px_per_sec, (1000 - 28) / 3.0);  // the song ends at 3 s
  st.shared.px_per_sec = 100;
  st.shared.view_start = 5;
  const double before = st.shared.view_start + 200 / st.shared.px_per_sec;
  app::arrange::zoom_about(st, 2.0, 200);
  EXPECT_NEAR(st.shared.view_start + 200 / st.shared.px_per_sec, before, 1e-9);
  app::arrange::zoom_about(st, 1e-6, 200);
  EXPECT_DOUBLE_EQ(st.shared.px_per_sec, 3);  // never below 3
  EXPECT_GE(st.shared.view_start, 0);
  st.shared.px_per_sec = 100;
  st.shared.view_start = 0;
  app::app::TransportStatus transport;
  transport.playing = true;
  transport.position = 0.95 * 10;  // visible: 10 s in 1000 pt
  app::arrange::follow_playhead(st, transport, 1000);
  EXPECT_DOUBLE_EQ(st.shared.view_start, 0);
  transport.position = 0.98 * 10;
  st.clip_drag.emplace();  // a clip drag holds the view still
  app::arrange::follow_playhead(st, transport, 1000);
  EXPECT_DOUBLE_EQ(st.shared.view_start, 0);
  st.clip_drag.reset();
  app::arrange::follow_playhead(st, transport, 1000);
  EXPECT_NEAR(st.shared.view_start, 9.8 - 0.8, 1e-9);
}

TEST_F(Arrangement, DraggingADeviceOntoAnotherHeaderMovesIt) {
  a_.setup("fx_add", {{"target", keys_}, {"type", "eq"}});
  a_.app->shared_views.arrange.track_height = 68;
  idle();
  // The first pill of the first header (insert row at y + 48.6) onto the third header.
  const float pill_y = k_lanes_top + 48.6f + 8;
  drag(40, pill_y, 150, pill_y + 2 * k_row);
  ASSERT_TRUE(a_.settle([&] {
    return a_.app->project->tracks[0].chain.empty() && a_.app->project->tracks[2].chain.size() == 1;
  })) << a_.app->project->tracks[0].chain.size();
  // Dropped on its own pill: nothing moves.
  drag(40, pill_y + 2 * k_row, 42, pill_y + 2 * k_row);
  EXPECT_TRUE(a_.sent().empty());
}

TEST_F(Arrangement, HeaderPanDoubleClickCentresAndTogglesAreForOneTrack) {
  a_.setup("track_set", {{"track", keys_}, {"pan", 0.5}});
  idle();
  const float px = 145, py = k_lanes_top + 36.25f;  // the pan knob of the first header
  double_click(px, py);
  idle();
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args["pan"], 0.0);
  EXPECT_EQ(sent[0].args["gesture"].get<std::string>().rfind("ui-", 0), 0u);
  // M on the third header, while three tracks are selected, mutes that track only. The
  // toggles start at B + 23 with B = right end − 23 − 115 + 3 (x 192 … 212 for M).
  app::arrange_edit::select_track_click(a_.app->selection, *a_.app->project, false, false, keys_);
  app::arrange_edit::select_track_click(a_.app->selection, *a_.app->project, true, false, keys2_);
  click(200, k_lanes_top + 2 * k_row + 5.375f + 9);
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", keys2_}, {"mute", true}}));
}

TEST_F(Arrangement, CompactHeadersShowTheInsertBadgeAsADropPlace) {
  struct Case {
    float height;
    app::track_inserts::HeaderMode mode;
    float badge_left;  // relative to the header: two rows R − 40, one row B − 46
  } cases[] = {{56, app::track_inserts::HeaderMode::two_rows, 281 - 40},
               {40, app::track_inserts::HeaderMode::one_row, 169 - 46},
               {66, app::track_inserts::HeaderMode::full, 13}};
  for (const Case& c : cases) {
    EXPECT_EQ(app::track_inserts::header_mode(c.height, false), c.mode);
    a_.app->shared_views.arrange.track_height = c.height;
    idle();
    const auto& areas = test_app::arrangement_view(*a_.app).record().header_drop_areas;
    ASSERT_EQ(areas.size(), 3u) << c.height;
    EXPECT_FLOAT_EQ(areas[0].rect.left, c.badge_left) << c.height;
  }
  EXPECT_EQ(app::track_inserts::header_mode(80, true), app::track_inserts::HeaderMode::hidden_inserts);
}

TEST_F(Arrangement, HeaderSlotBadgeAndAddButtonOpenThePickerOrTheChain) {
  // Full mode: the instrument slot fills the fader row right of the pan knob (x 163 … 281).
  click(220, k_lanes_top + 26 + 9);
  auto& picker = app::picker::state(*a_.app).target;
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->target, keys_);
  EXPECT_FALSE(picker->effect);
  picker.reset();
  // The insert row's add button (no inserts yet: at x 13 … 31) opens the effect picker.
  click(22, k_lanes_top + 47 + 8);
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->effect);
  EXPECT_EQ(picker->target, keys_);
  // Two rows: the badge of an empty chain opens the effect picker too.
  picker.reset();
  a_.app->shared_views.arrange.track_height = 56;
  idle();
  click(260, k_lanes_top + 37 + 8);
  ASSERT_TRUE(picker);
  EXPECT_TRUE(picker->effect);
  EXPECT_EQ(picker->target, keys_);
  EXPECT_FALSE(picker->replace);
  picker.reset();
  // With an insert the badge opens the whole-chain popup, whose list the menu code fills.
  a_.setup("fx_add", {{"target", keys_}, {"type", "eq"}});
  idle();
  click(260, k_lanes_top + 37 + 8);
  EXPECT_FALSE(picker);
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(a_.sent().empty());
}

// The insert row of a full header: hover texts of the add button and a pill's two zones, a
// double click on a pill opens its window, and a chain too long for the row ends in "<h> more",
// a drop place that opens the whole chain.
TEST_F(Arrangement, HeaderInsertRowTellsWhatEachPartDoes) {
  const float y = k_lanes_top + 47 + 13.0f * 2 / 16 + 8;  // the insert row's middle (68-pt rows)
  auto hover = [&](float x) {
    frame({{move(x, y)}});
    frame({{move(x, y)}});
    const app::editor::DrawnTooltip& tip = app::editor::last_drawn_tooltip();
    return tip.frame == ImGui::GetFrameCount() ? tip.title : std::string();
  };
  EXPECT_EQ(hover(22), "Add an insert");
  EXPECT_EQ(app::editor::last_drawn_tooltip().explanation,
            "The same picker as the mixer. Right-click to paste a copied insert.");
  a_.setup("fx_add", {{"target", keys_}, {"type", "eq"}});
  idle();
  EXPECT_EQ(hover(18), "Bypass");
  const std::string eq = a_.app->project->tracks[0].chain[0].name;
  EXPECT_EQ(hover(40), eq);
  double_click(40, y);
  idle();
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_TRUE(a_.app->shared_views.inspector.float_panel) << "a double click opens the device's window";
  for (int i = 0; i < 7; ++i) a_.setup("fx_add", {{"target", keys_}, {"type", "compressor"}});
  idle();
  // The last two drop places of the first header: the "more" pill (at the first hidden insert)
  // and the add button (at the chain's end).
  std::vector<const app::mixer::InsertTarget*> mine;
  for (const auto& t : test_app::arrangement_view(*a_.app).record().header_insert_drop_targets)
    if (t.strip == keys_) mine.push_back(&t);
  ASSERT_GE(mine.size(), 3u);
  const app::mixer::InsertTarget& pill = *mine[mine.size() - 2];
  EXPECT_EQ(mine.back()->index, 8u);
  EXPECT_LT(pill.index, 8u);
  EXPECT_EQ(pill.index, mine.size() - 2) << "the pill stands for the first insert left out";
  const float mx = (pill.rect.left + pill.rect.right) / 2;
  EXPECT_EQ(hover(mx), std::to_string(8 - pill.index) + " more inserts");
  click(mx, y);
  EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) << "the whole chain opens";
}

// A click on a header's pill focuses its insert, which the Delete key then removes; a press
// elsewhere in the arrangement lets the focus go.
TEST_F(Arrangement, DeleteRemovesTheInsertAPillFocused) {
  a_.setup("fx_add", {{"target", keys_}, {"type", "eq"}});
  idle();
  const std::string eq = a_.app->project->tracks[0].chain[0].id;
  const float y = k_lanes_top + 47 + 13.0f * 2 / 16 + 8;  // the insert row's middle
  click(40, y);
  (void)a_.sent();
  app::app::delete_selection(*a_.app);
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_remove");
  EXPECT_EQ(sent[0].args, (Json{{"target", keys_}, {"plugin", eq}}));
  click(40, y);
  click(700, row_mid(1));  // an empty spot of the bus's lane
  (void)a_.sent();
  app::app::delete_selection(*a_.app);
  for (const auto& c : a_.sent()) EXPECT_NE(c.name, "fx_remove");
}

// The header's pan knob shows the pan lane's value at the playhead while the lane reads, the
// track's own pan otherwise.
TEST_F(Arrangement, HeaderPanShowsTheAutomatedValueWhileTheLaneReads) {
  ASSERT_FALSE(a_.setup("automation_set", {{"target", keys_},
                                           {"param", "pan"},
                                           {"mode", "all"},
                                           {"points", Json::array({{{"time", 0.0}, {"value", -0.5}},
                                                                   {{"time", 10.0}, {"value", 0.5}}})}})
                   .contains("error"));
  a_.app->transport.position = 7.5;  // the lane reads 0.25 there
  const float px = 145, py = k_lanes_top + 36.25f;
  auto tip = [&] {
    frame({{move(px, py)}});
    frame({{move(px, py)}});
    return app::editor::last_drawn_tooltip().title;
  };
  EXPECT_EQ(tip(), "Pan " + app::mixer::pan_text(0.25));
  ASSERT_FALSE(
      a_.setup("automation_lane", {{"target", keys_}, {"param", "pan"}, {"read", false}}).contains("error"));
  EXPECT_EQ(tip(), "Pan " + app::mixer::pan_text(0.0));
  EXPECT_EQ(a_.app->project->tracks[0].pan, 0.0);
}

TEST_F(Arrangement, TrackSelectionRangesTogglesAndRemoval) {
  const std::string d = a_.setup("track_add", {{"kind", "audio"}, {"name", "D"}})["id"];
  const std::string e = a_.setup("track_add", {{"kind", "audio"}, {"name", "E"}})["id"];
  app::app::App& app = *a_.app;
  using app::arrange_edit::select_track_click;
  select_track_click(app.selection, *app.project, false, false, keys_);
  select_track_click(app.selection, *app.project, true, false, keys2_);
  EXPECT_EQ(app.selection.selected_tracks, (std::vector<std::string>{keys_, bus_, keys2_}));
  select_track_click(app.selection, *app.project, true, false, bus_);
  EXPECT_EQ(app.selection.selected_tracks, (std::vector<std::string>{keys_, bus_}));
  select_track_click(app.selection, *app.project, false, false, keys_);
  select_track_click(app.selection, *app.project, false, true, keys2_);
  select_track_click(app.selection, *app.project, true, true, e);
  EXPECT_EQ(app.selection.selected_tracks, (std::vector<std::string>{keys_, keys2_, d, e}));
  EXPECT_EQ(app.selection.selected_track, keys2_);
  EXPECT_EQ(app::arrange_edit::tracks_to_act_on(*app.project, app.selection, bus_),
            (std::vector<std::string>{bus_}));
  app::arrange_edit::remove_tracks(app, app::arrange_edit::tracks_to_act_on(*app.project, app.selection, d));
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"tracks", {keys_, keys2_, d, e}}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(app.project->tracks.size(), 1u);
  EXPECT_EQ(app.status->text, "Deleted 4 tracks  \u00b7  Undo (Ctrl+Z)");
  EXPECT_EQ(app::arrange::deleted_tracks_text(1), "Deleted 1 track  \u00b7  Undo (Ctrl+Z)");
}

TEST(ArrangeCrossfades, AHandleDragSetsTheLengthAndADoubleClickRemovesIt) {
  test_support::TempDir dir("tembrix-arrange-xfade");
  std::vector<float> tone(48000 * 3, 0.25f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "a.wav", chans, 16, 48000).ok());
  test_app::RecordedApp a;
  a.app->shared_views.arrange.px_per_sec = 100;
  a.app->shared_views.arrange.view_start = 0;
  const std::string track = a.setup("track_add", {{"kind", "audio"}})["id"];
  const std::string first =
      a.setup("clip_import", {{"path", (dir / "a.wav").string()}, {"track", track}, {"start", 0}})["id"];
  const std::string second =
      a.setup("clip_import", {{"path", (dir / "a.wav").string()}, {"track", track}, {"start", 3}})["id"];
  // They meet at 2.5 s with audio to spare on both sides of the join.
  a.setup("clip_set", {{"clip", first}, {"length", 2.5}});
  a.setup("clip_set", {{"clip", second}, {"start", 2.5}, {"offset", 0.5}, {"length", 2.5}});
  const Json made = a.setup("clip_crossfade", {{"clip", first}, {"with", second}, {"length", 0.5}});
  ASSERT_FALSE(made.contains("error")) << made.dump();
  test_app::HeadlessUi ui(1600, 900);
  auto frame = [&](RawInput in, double dt = 1.0 / 60) {
    ui.frame(
        in, [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); }, dt);
  };
  frame({}, 0.5);
  const float cx = x_at(2.5), cy = k_lanes_top + 9;  // the handle at the crossfade's centre
  frame({{move(cx, cy), down(cx, cy)}});
  frame({{move(cx + 20, cy)}});
  frame({{move(cx + 50, cy)}});
  frame({{up(cx + 50, cy)}});
  frame({}, 0.5);
  auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_crossfade");
  EXPECT_EQ(sent[0].args, (Json{{"clip", first}, {"with", second}, {"length", 1.0}}));
  frame({{move(cx, cy), down(cx, cy)}});
  frame({{up(cx, cy)}});
  frame({{down(cx, cy)}});
  frame({{up(cx, cy)}});
  sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"clip", first}, {"with", second}, {"length", 0}}));
  ASSERT_TRUE(a.apply(sent));
}

TEST(ArrangeImport, AudioFilesBecomeClipsAndOthersAreRefused) {
  test_support::TempDir dir("tembrix-arrange-import");
  std::vector<float> tone(4800, 0.25f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "take.WAV", chans, 16, 48000).ok());
  EXPECT_TRUE(app::arrange::is_audio_path("a/b.FlAc"));
  EXPECT_FALSE(app::arrange::is_audio_path("notes.txt"));
  EXPECT_FALSE(app::arrange::is_audio_path("wav"));
  test_app::RecordedApp a;
  const std::string track = a.setup("track_add", {{"kind", "audio"}})["id"];
  app::arrange::import_file(*a.app, {(dir / "notes.txt").string(), (dir / "take.WAV").string()}, track, 1.5);
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text, "Not an audio file: " + (dir / "notes.txt").string());
  EXPECT_TRUE(a.app->status->error);
  ASSERT_TRUE(a.settle([&] { return a.app->selection.selected_clip.has_value(); }));  // the reply selects it
  const auto found = app::app::find_clip(*a.app->project, *a.app->selection.selected_clip);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first->id, track);
  EXPECT_DOUBLE_EQ(found->second->start, 1.5);
}

TEST(ArrangePeaks, PeaksAreAskedOnceAndDrawnFromTheCache) {
  test_support::TempDir dir("tembrix-arrange-peaks");
  std::vector<float> tone(48000 * 3);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "tone.wav", chans, 16, 48000).ok());
  test_app::RecordedApp a;
  const Json clip = a.setup("clip_import", {{"path", (dir / "tone.wav").string()}});
  ASSERT_TRUE(clip.contains("id")) << clip.dump();
  const model::Project& p = *a.app->project;
  ASSERT_EQ(p.assets.size(), 1u);
  const std::string asset = p.assets.begin()->first;
  EXPECT_EQ(app::arrange::peak_bins(p, asset), 2000);
  EXPECT_EQ(app::arrange::peak_bins(p, "missing"), 4000);
  test_app::HeadlessUi ui(1600, 900);
  auto draw = [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); };
  ui.frame({}, draw);
  ui.frame({}, draw);  // pending: asked once
  ASSERT_TRUE(a.settle([&] { return a.app->shared_views.arrange.peaks.ready.count(asset) == 1; }));
  const auto& peaks = *a.app->shared_views.arrange.peaks.ready.at(asset);
  EXPECT_EQ(peaks.max.size(), 2000u);
  EXPECT_NEAR(*std::max_element(peaks.max.begin(), peaks.max.end()), 0.5f, 0.01f);
  ui.frame({}, draw);
  EXPECT_TRUE(a.app->shared_views.arrange.peaks.pending.empty());
}

// A sink that keeps each threaded command with its reply, for the test to answer.
class PeaksReplySink final : public app::views::CommandSink {
 public:
  void send(std::string_view, nlohmann::json, Reply) override {}
  void send_threaded(std::string_view name, nlohmann::json args, Reply on_reply) override {
    sent.push_back({std::string(name), std::move(args), std::move(on_reply)});
  }
  void show_status(std::string text, bool) override { status.push_back(std::move(text)); }
  struct Sent {
    std::string name;
    Json args;
    Reply reply;
  };
  std::vector<Sent> sent;
  std::vector<std::string> status;
};

TEST(ArrangePeaks, OneRequestAtATimeAndAFailureAskedAgainAfter2s) {
  model::Project project;
  test_app::ViewWorldOf<test_app::RequestLog, PeaksReplySink> w(project);
  app::arrange::PeaksCache cache;
  w.snap.frame_time = 10.0;
  // Two views ask in one frame: one command, for the 4000 bins of an asset the project lacks.
  EXPECT_EQ(app::arrange::request_peaks(w.io, cache, "a1"), nullptr);
  EXPECT_EQ(app::arrange::request_peaks(w.io, cache, "a1"), nullptr);
  ASSERT_EQ(w.sink.sent.size(), 1u);
  EXPECT_EQ(w.sink.sent[0].name, "asset_peaks");
  EXPECT_EQ(w.sink.sent[0].args, (Json{{"asset", "a1"}, {"bins", 4000}}));
  // The failure is drained in the frame at 10 s, which asks again at once: nothing is sent
  // until 2 s have passed, and the status line is left alone.
  w.sink.sent[0].reply(util::fail("no such asset"));
  EXPECT_TRUE(cache.pending.empty());
  for (const double t : {10.0, 11.0, 11.99}) {
    w.snap.frame_time = t;
    EXPECT_EQ(app::arrange::request_peaks(w.io, cache, "a1"), nullptr) << t;
    EXPECT_EQ(w.sink.sent.size(), 1u) << t;
  }
  EXPECT_TRUE(w.sink.status.empty());
  w.snap.frame_time = 12.0;
  EXPECT_EQ(app::arrange::request_peaks(w.io, cache, "a1"), nullptr);
  ASSERT_EQ(w.sink.sent.size(), 2u);
  // The answer is cached (a member that is no number reads 0) and served without a command.
  w.sink.sent[1].reply(Json{{"min", {-0.5, "x"}}, {"max", {0.5, 0.25}}});
  const app::arrange::PeaksPtr peaks = app::arrange::request_peaks(w.io, cache, "a1");
  ASSERT_NE(peaks, nullptr);
  EXPECT_EQ(peaks->min, (std::vector<float>{-0.5f, 0.0f}));
  EXPECT_EQ(peaks->max, (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(w.sink.sent.size(), 2u);
}

}  // namespace

TEST(ArrangeImport, FilesDroppedOnTheWindowLandWhereThePointerIs) {
  test_support::TempDir dir("tembrix-arrange-drop");
  std::vector<float> tone(4800, 0.25f);
  const std::span<const float> chans[] = {tone};
  ASSERT_TRUE(media::write_wav(dir / "take.wav", chans, 16, 48000).ok());
  test_app::RecordedApp a;
  a.app->shared_views.arrange.px_per_sec = 100;
  a.app->shared_views.arrange.view_start = 0;
  a.app->shared_views.arrange.snap = false;
  const std::string keys = a.setup("track_add", {{"kind", "instrument"}})["id"];
  const std::string voice = a.setup("track_add", {{"kind", "audio"}})["id"];
  test_app::HeadlessUi ui(1600, 900);
  auto draw = [&](const app::views::Area& area) { test_app::draw_arrangement(*a.app, area); };
  auto drop = [&](float x, float y, std::vector<std::string> paths) {
    app::shell::add_dropped_files(paths);
    ui.frame({{move(x, y)}}, draw);
  };
  const std::string wav = (dir / "take.wav").string(), txt = (dir / "notes.txt").string();
  // Onto the audio track at 2.5 s: the clip lands there; the text file is refused.
  drop(x_at(2.5), row_mid(1), {txt, wav});
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text, "Not an audio file: " + txt);
  ASSERT_TRUE(a.settle([&] { return a.app->selection.selected_clip.has_value(); }));
  auto found = app::app::find_clip(*a.app->project, *a.app->selection.selected_clip);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first->id, voice);
  EXPECT_DOUBLE_EQ(found->second->start, 2.5);
  // Onto the instrument track at 1 s: a new track at 1 s; below the rows: a new track at 0 s.
  struct Case {
    float x, y;
    double start;
  } cases[] = {{x_at(1), row_mid(0), 1.0}, {x_at(4), 800, 0.0}};
  for (const Case& c : cases) {
    const std::size_t before = a.app->project->tracks.size();
    a.app->selection.selected_clip.reset();
    drop(c.x, c.y, {wav});
    ASSERT_TRUE(a.settle([&] { return a.app->selection.selected_clip.has_value(); })) << c.start;
    found = app::app::find_clip(*a.app->project, *a.app->selection.selected_clip);
    ASSERT_TRUE(found);
    EXPECT_EQ(a.app->project->tracks.size(), before + 1);
    EXPECT_NE(found->first->id, keys);
    EXPECT_DOUBLE_EQ(found->second->start, c.start);
  }
  // Without a known pointer the drop waits (0.8 s at most), then goes to 0 s on a new track.
  const std::size_t before = a.app->project->tracks.size();
  app::shell::add_dropped_files({wav});
  ui.frame({{move(-FLT_MAX, -FLT_MAX)}}, draw, 0.1);
  EXPECT_TRUE(test_app::arrangement_view(*a.app).record().dropped_files.has_value());
  a.app->frame_time += 1.0;
  ui.frame({{move(-FLT_MAX, -FLT_MAX)}}, draw);
  EXPECT_FALSE(test_app::arrangement_view(*a.app).record().dropped_files.has_value());
  ASSERT_TRUE(a.settle([&] { return a.app->project->tracks.size() == before + 1; }));
}

// A drop that no view took (the window showed no arrangement) is replaced by the next one, so
// only the files dropped last are imported; a frame without a drop keeps what waits.
TEST(ArrangeImport, ANewDropReplacesOneNotYetTaken) {
  (void)app::shell::take_dropped_files();
  app::shell::add_dropped_files({"/tmp/first.wav", "/tmp/second.wav"});
  app::shell::add_dropped_files({"/tmp/third.wav"});
  app::shell::add_dropped_files({});
  EXPECT_EQ(app::shell::take_dropped_files(), std::vector<std::string>{"/tmp/third.wav"});
  EXPECT_FALSE(app::shell::has_dropped_files());
}

// Cached peaks keep the waveform's columns from the frame before: each frame draws what
// painting the peaks afresh draws, for the same peaks, for a view moved and for other peaks.
TEST(WaveformPaint, KeptColumnsDrawWhatFreshPeaksDraw) {
  test_app::HeadlessUi ui(800, 400);
  const auto make = [](float scale) {
    auto peaks = std::make_shared<app::arrange::Peaks>();
    for (int i = 0; i < 4000; ++i) {
      const float v = scale * std::sin(0.01f * static_cast<float>(i));
      peaks->min.push_back(-std::abs(v));
      peaks->max.push_back(std::abs(v));
    }
    return app::arrange::PeaksPtr(std::move(peaks));
  };
  // The vertices one painting adds to the window's list.
  const auto vertices = [](const std::function<void(ImDrawList*)>& paint) {
    ImDrawList* p = ImGui::GetWindowDrawList();
    const int from = p->VtxBuffer.Size;
    paint(p);
    std::vector<float> out;
    for (int i = from; i < p->VtxBuffer.Size; ++i) {
      out.push_back(p->VtxBuffer[i].pos.x);
      out.push_back(p->VtxBuffer[i].pos.y);
    }
    return out;
  };
  const panels::Rect clip{0, 0, 800, 400};
  const struct {
    app::arrange::PeaksPtr peaks;
    float left;
  } frames[] = {{make(0.5f), 10}, {nullptr, 10}, {nullptr, 40}, {make(0.9f), 40}};
  app::arrange::PeaksPtr peaks;
  for (std::size_t k = 0; k < std::size(frames); ++k) {
    if (frames[k].peaks) peaks = frames[k].peaks;
    ui.frame({}, [&](const app::views::Area&) {
      const panels::Rect r{frames[k].left, 50, frames[k].left + 600, 150};
      const auto kept = vertices([&](ImDrawList* p) {
        app::arrange::paint_waveform(p, r, clip, peaks, panels::theme::k_text, 2.0, 0.25, 1.5, 1.0);
      });
      const auto fresh = vertices([&](ImDrawList* p) {
        app::arrange::paint_waveform(p, r, clip, *peaks, panels::theme::k_text, 2.0, 0.25, 1.5, 1.0);
      });
      EXPECT_GT(kept.size(), 1000u) << "frame " << k;
      EXPECT_EQ(kept, fresh) << "frame " << k;
    });
  }
}
