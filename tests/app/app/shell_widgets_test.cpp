// The small shell widgets: MIDI link texts, error texts, the chip row and the MIDI-learn strip
// (drawn without a display, through the raw-input hook).
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>
#include <utility>

#include "app/app/audio_watch.h"
#include "app/app/audio_window.h"
#include "app/app/edit_actions.h"
#include "app/app/midi_strip.h"
#include "app/app/routines.h"
#include "app/app/usage_notice.h"
#include "app/app/views/editor_tab_view.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/feedback/heard_from.h"
#include "app/features/takes/take_comp.h"
#include "app/features/tempo/apply_from_row.h"
#include "app/features/views/shared_views.h"
#include "app/kit/views/learn_ring.h"
#include "app/kit/widgets/buttons.h"
#include "app/kit/widgets/search_box.h"
#include "app/kit/widgets/widgets.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io_driver/null_host.h"
#include "engine/model/project.h"
#include "panels/fonts.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/labels.h"
#include "ui/actions/messages.h"

namespace {

using test_app::down;
using test_app::move;
using test_app::up;

TEST(MidiLinkTexts, NameTargetAndControl) {
  test_app::RecordedApp a;
  const std::string bass = a.setup("track_add", {{"kind", "audio"}, {"name", "Bass"}})["id"];
  const std::string eq = a.setup("fx_add", {{"target", bass}, {"type", "eq"}})["id"];
  const model::Project& p = *a.app->project;
  std::string eq_name;
  for (const auto& d : p.tracks[0].chain) eq_name = d.name;

  model::MidiMap m;
  m.cc = 74;
  m.ch = 1;
  m.track = bass;
  m.plugin = eq;
  m.param = "low_gain";
  EXPECT_EQ(app::app::midi_map_line(p, m), "low gain, " + eq_name + " on Bass  \u2190  CC 74 \u00b7 ch 1");

  struct Case {
    std::string track;
    std::optional<std::string> plugin;
    std::string param;
    std::uint8_t ch;
    std::optional<std::string> port;
    std::string target, control;
  };
  const Case cases[] = {
      {bass, std::nullopt, "arm", 0, std::nullopt, "Record arm, Bass", "CC 7"},
      {bass, std::nullopt, "volume", 16, "Pads", "Volume, Bass", "CC 7 \u00b7 ch 16 \u00b7 Pads"},
      {"master", std::nullopt, "arm", 0, std::nullopt, "Record arm, Master", "CC 7"},
      {"t-gone", std::nullopt, "mute", 0, std::nullopt, "Mute, a deleted track", "CC 7"},
      {bass, "d-gone", "cutoff", 0, std::nullopt, "cutoff, a removed plugin on Bass", "CC 7"},
      {"t-gone", eq, "low_gain", 0, std::nullopt, "low gain, " + eq_name + " on a deleted track", "CC 7"},
  };
  for (const Case& c : cases) {
    model::MidiMap map;
    map.cc = 7;
    map.ch = c.ch;
    map.port = c.port;
    map.track = c.track;
    map.plugin = c.plugin;
    map.param = c.param;
    EXPECT_EQ(app::midi_ui::target_label(p, map), c.target);
    EXPECT_EQ(app::midi_ui::cc_label(map), c.control);
  }
  EXPECT_EQ(app::app::error_with_context("Could not load the kit", "file not found"),
            "Could not load the kit: file not found");
}

TEST(ApplyFromRow, LaysOutClicksAndKeepsItsIndex) {
  const auto rects = app::tempo_ui::apply_from_row_rects({10, 40}, {20, 30});
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_FLOAT_EQ(rects[0].left, 10);
  EXPECT_FLOAT_EQ(rects[0].right, 46);  // label + 16
  EXPECT_FLOAT_EQ(rects[1].left, 49);   // 3 apart
  EXPECT_FLOAT_EQ(rects[1].right, 95);
  EXPECT_FLOAT_EQ(rects[1].bottom, 60);  // 20 high
  EXPECT_TRUE(app::tempo_ui::apply_from_row_rects({0, 0}, {}).empty());

  test_app::HeadlessUi ui(800, 400);
  const std::vector<std::string> labels{"4/4", "3/4", "6/8"};
  std::size_t current = 0;
  panels::Rect row;
  auto frame = [&](app::shell::RawInput in, const std::vector<std::string>& l) {
    ui.frame(in, [&](const app::views::Area&) {
      row = app::tempo_ui::apply_from_row({100, 100}, l, current);
    });
  };
  frame({}, labels);
  const float x = row.right - 5;  // inside the last chip
  frame({{move(x, 110), down(x, 110)}}, labels);
  frame({{up(x, 110)}}, labels);
  EXPECT_EQ(current, 2u);
  // An empty row draws nothing and keeps the index; an index past the end selects none.
  current = 7;
  frame({{move(105, 110), down(105, 110)}}, {});
  frame({{up(105, 110)}}, {});
  EXPECT_EQ(current, 7u);
  EXPECT_FLOAT_EQ(row.right, 100);
}

TEST(SearchBox, DarkFieldWithAClearButtonOnlyForText) {
  test_app::HeadlessUi ui(800, 400);
  const panels::Rect box{100, 100, 340, 124};
  std::string text;
  bool changed = false;
  auto frame = [&](app::shell::RawInput in) {
    ui.frame(in, [&](const app::views::Area&) {
      changed = app::widgets::search_box("find", box, text, "Search").changed || changed;
    });
  };
  // The field's fill and edge, not the chip grey; no clear button while empty (its cross would
  // paint muted grey at the right end, where the magnifier is not).
  frame({});
  EXPECT_GT(test_app::painted(0x121315, box.left, box.top, box.right, box.bottom), 0u);
  EXPECT_GT(test_app::painted(0x0a0b0c, box.left, box.top, box.right, box.bottom), 0u);
  EXPECT_EQ(test_app::painted(0x2a2e33, box.left, box.top, box.right, box.bottom), 0u);
  EXPECT_GT(test_app::painted(0x6e757f, box.left, box.top, box.left + 24, box.bottom), 0u) << "magnifier";
  EXPECT_EQ(test_app::painted(0x6e757f, box.right - 22, box.top, box.right, box.bottom), 0u);
  // With text the cross shows 3 points inside the right edge; a click empties the text and
  // counts as a change though nothing was typed.
  text = "pad";
  frame({});
  EXPECT_GT(test_app::painted(0x6e757f, box.right - 19, box.top, box.right - 3, box.bottom), 0u);
  const float cx = box.right - 11, cy = 112;
  frame({{move(cx, cy), down(cx, cy)}});
  frame({{up(cx, cy)}});
  EXPECT_TRUE(changed);
  EXPECT_EQ(text, "");
}

// The standard button's width: the label's advance at its size plus the margins and, with an
// icon, the icon's slot; an empty label is the margins alone.
TEST(ButtonWidth, LabelAdvanceMarginsAndIcon) {
  test_app::HeadlessUi ui(800, 400);
  struct Case {
    const char* label;
    bool icon, large;
    float extra, size;
  };
  const Case cases[] = {
      {"", false, false, 20, 11.5f},        {"", false, true, 28, 12.5f},
      {"", true, false, 40, 11.5f},         {"", true, true, 48, 12.5f},
      {"Sign in", false, false, 20, 11.5f}, {"Back up now", true, true, 48, 12.5f},
  };
  ui.frame({}, [&](const app::views::Area&) {
    for (const Case& c : cases)
      EXPECT_FLOAT_EQ(app::widgets::btn_width(c.label, c.icon, c.large),
                      panels::widgets::text_width(c.label, c.size) + c.extra)
          << c.label << " icon " << c.icon << " large " << c.large;
  });
}

// A section caption takes a 14-point row of the layout, its muted caps inside the row.
TEST(CapsLabel, TakesAFourteenPointRowWithTheCaptionInside) {
  test_app::HeadlessUi ui(800, 400);
  float top = 0, next = 0, spacing = 0;
  ui.frame({}, [&](const app::views::Area&) {
    top = ImGui::GetCursorScreenPos().y;
    panels::widgets::caps_label("NAME");
    next = ImGui::GetCursorScreenPos().y;
    spacing = ImGui::GetStyle().ItemSpacing.y;
  });
  EXPECT_FLOAT_EQ(next - top, 14 + spacing);
  EXPECT_GT(test_app::painted(0x6e757f, 0, top, 800, top + 14), 0u);
  EXPECT_EQ(test_app::painted(0x6e757f, 0, 0, 800, top), 0u);
  EXPECT_EQ(test_app::painted(0x6e757f, 0, top + 14, 800, 400), 0u);
}

// The dialogs' footer buttons are as wide as their label, so their edges can fall between
// pixels; each 1-point outline side still lies on one pixel column.
TEST(ModalButton, OutlineSidesLieOnWholePixels) {
  test_app::HeadlessUi ui(800, 400);
  struct Case {
    const char* label;
    bool primary;
    std::uint32_t edge;
  };
  for (const Case c : {Case{"Turn it off", false, 0x0a0b0c}, Case{"Done", true, 0x946b2d}}) {
    const float right = 500.3f, top = 100.4f;
    const float left = right - app::app::modal_button_width(c.label);
    ui.frame({}, [&](const app::views::Area&) {
      (void)app::app::modal_button(c.label, right, top, c.label, c.primary);
    });
    const std::uint32_t packed = IM_COL32((c.edge >> 16) & 0xff, (c.edge >> 8) & 0xff, c.edge & 0xff, 0xff);
    // The straight part of each side, between the ends of its rounded corners.
    const float lo = std::round(top) + 3.5f, hi = std::round(top) + 24.5f;
    for (const float at : {left, right}) {
      const auto middle = test_app::side_middle({packed, 0x00ffffffu, true, at - 2.5f, at + 2.5f, lo, hi});
      ASSERT_TRUE(middle) << c.label << " " << at;
      EXPECT_NEAR(*middle - std::floor(*middle), 0.5, 0.01) << c.label << " " << at;
    }
  }
}

TEST(UsageDisclosure, CardOutlinesLieOnWholePixels) {
  test_app::HeadlessUi ui(800, 400);
  // Drawn from a point between pixels, with widths whose halves fall between pixels too.
  for (const float x : {100.3f, 100.8f}) {
    const float top = 60.4f;
    float w = 0;
    ui.frame({}, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(x, top));
      w = ImGui::GetContentRegionAvail().x;
      app::app::usage_disclosure("SENT WHILE THIS IS ON");
    });
    ASSERT_GT(w, 100.0f);
    const float card = (w - 12) / 2;
    const std::uint32_t edge = IM_COL32(0x2c, 0x30, 0x35, 0xff);
    // The straight part of each side, between the ends of its rounded corners.
    const float lo = std::round(top) + 5.2f, hi = std::round(top) + 202 - 5.2f;
    for (const float at : {x, x + card, x + card + 12, x + w}) {
      const auto middle = test_app::side_middle({edge, 0x00ffffffu, true, at - 2.5f, at + 2.5f, lo, hi});
      ASSERT_TRUE(middle) << x << " " << at;
      EXPECT_NEAR(*middle - std::floor(*middle), 0.5, 0.01) << x << " " << at;
    }
    const auto top_side = test_app::side_middle({edge, 0x00ffffffu, false, top - 2.5f, top + 2.5f,
                                                 std::round(x) + 5.2f, std::round(x + card) - 5.2f});
    ASSERT_TRUE(top_side) << x;
    EXPECT_NEAR(*top_side - std::floor(*top_side), 0.5, 0.01) << x;
  }
}

// The notice's rows stand their gaps apart on top of the 6-point item spacing, counted once:
// the disclosure 12 points under the title, the answer row 14 under the last line.
TEST(UsageNotice, GapsAddToTheItemSpacingOnce) {
  test_app::HeadlessUi ui(800, 700);
  std::optional<std::string> heard;
  // Rows after the first start at the window's left, so the notice starts there too.
  const float top = 30;
  float x = 0, chips = 0, width = 0;
  ui.frame({}, [&](const app::views::Area&) {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
    x = ImGui::GetCursorScreenPos().x;
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    app::feedback_ui::heard_from_chips(heard);
    chips = ImGui::GetCursorScreenPos().y - top - 6;
    ImGui::PopStyleVar();
  });
  ui.frame({}, [&](const app::views::Area&) {
    ImGui::SetCursorScreenPos(ImVec2(x, top));
    width = ImGui::GetContentRegionAvail().x;
    (void)app::app::privacy_notice_body({560, "Usage sharing is on", ""}, heard);
  });
  ASSERT_GT(chips, 20.0f);
  ASSERT_GT(width, 400.0f);
  const float cards = top + 16.5f * 1.4f + 6 + 12;
  const auto card = test_app::box_side_middles(IM_COL32(0x2c, 0x30, 0x35, 0xff), x, cards,
                                               x + (width - 12) / 2, cards + 202, 5);
  ASSERT_TRUE(card[2]);
  EXPECT_NEAR(*card[2], std::floor(cards) + 0.5, 1.0);
  // Under the cards: the caption, the chips and the closing remark, each after its gap.
  const float row = cards + 202 + 6 + 14 + 14 + 6 + 2 + chips + 6 + 10 + 11.5f * 1.4f + 6 + 14;
  const auto ok = test_app::box_side_middles(IM_COL32(0x94, 0x6b, 0x2d, 0xff), x + width - 72, row, x + width,
                                             row + 28, 4);
  ASSERT_TRUE(ok[2]);
  EXPECT_NEAR(*ok[2], std::floor(row) + 0.5, 1.0);
}

// Holds or releases Escape from the next frame on (the toolkit reads keys when a frame starts).
void escape(bool down) {
  ImGuiIO& io = ImGui::GetIO();
  if (io.KeyMap[ImGuiKey_Escape] < 0) io.KeyMap[ImGuiKey_Escape] = 300;
  io.KeysDown[io.KeyMap[ImGuiKey_Escape]] = down;
}

TEST(MidiLearnStrip, EndsByItsChipOrByEscapeWhenAllowed) {
  test_app::HeadlessUi ui(800, 400);
  bool ended = false;
  auto frame = [&](app::shell::RawInput in, bool escape_cancels, bool press_escape = false) {
    ui.frame(in, [&](const app::views::Area&) {
      ended = app::app::midi_learn_strip("Move a knob for Bass \u00b7 Volume", escape_cancels);
      if (press_escape) escape(true);
    });
  };
  // Escape does nothing when it may not cancel.
  frame({}, false, true);
  frame({}, false);
  EXPECT_FALSE(ended);
  ui.frame({}, [](const app::views::Area&) { escape(false); });
  frame({}, true, true);
  frame({}, true);
  EXPECT_TRUE(ended);
  ui.frame({}, [](const app::views::Area&) { escape(false); });
  frame({}, true);
  EXPECT_FALSE(ended);
  // The strip is framed as the style's windows are, its row 12 in from the sides and 8 from the
  // top and bottom, and sized to the row.
  const ImGuiWindow* strip = ImGui::FindWindowByName("midi_learn_strip");
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->WindowPadding.x, 12);
  EXPECT_EQ(strip->WindowPadding.y, 8);
  EXPECT_NEAR(strip->Size.y, ImGui::GetFrameHeight() + 16, 0.01);
  EXPECT_EQ(strip->WindowRounding, ImGui::GetStyle().WindowRounding);
  EXPECT_EQ(strip->Pos.y, 56);
  // The Cancel chip sits at the strip's right end, 56 below the top, centred on the window.
  bool clicked = false;
  for (float x = 400; x < 800 && !clicked; x += 8) {
    frame({{move(x, 73), down(x, 73)}}, false);
    frame({{up(x, 73)}}, false);
    clicked = ended;
  }
  EXPECT_TRUE(clicked);
}

// A hand-made snapshot: "Vox" with a MIDI clip and then two audio clips (the first tuned, with
// edits on notes 2 and 5), and "Keys" with MIDI clips only.
std::shared_ptr<const model::Project> routine_project() {
  model::Project p;
  model::Track vox = model::Track::new_(model::TrackKind::audio, "Vox", 0);
  vox.id = "vox";
  vox.clips.push_back(model::Clip::midi("m", {}, 0, 1));
  model::Clip take = model::Clip::audio("take", "a.wav", 0.5, 4.0);
  take.id = "take";
  take.tune.emplace();
  take.tune->notes = {{2, 60.0, 0, 0}, {5, std::nullopt, 0.1, 0}};
  vox.clips.push_back(take);
  vox.clips.push_back(model::Clip::audio("late", "b.wav", 9, 1));
  model::Track keys = model::Track::new_(model::TrackKind::instrument, "Keys", 1);
  keys.id = "keys";
  keys.clips.push_back(model::Clip::midi("k", {}, 2, 1));
  p.tracks = {vox, keys};
  return std::make_shared<const model::Project>(std::move(p));
}

TEST(ShellRoutines, SelectTrackByIdFramesItsFirstAudioClip) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  app.project = routine_project();
  app.shared_views.editor.editor_range = {7, 8};
  app::app::select_track_by_id(app, std::nullopt);
  app::app::select_track_by_id(app, "VOX");  // ids match exactly
  EXPECT_FALSE(app.selection.selected_track.has_value());
  EXPECT_TRUE(app.shared_views.arrange.take_lanes_shown.empty());

  app::app::select_track_by_id(app, "keys");  // MIDI clips only: the track, no clip, no range
  EXPECT_EQ(app.selection.selected_track, "keys");
  EXPECT_FALSE(app.selection.selected_clip.has_value());
  EXPECT_EQ(app.shared_views.editor.editor_range, (std::pair<double, double>{7, 8}));
  EXPECT_TRUE(app.shared_views.arrange.take_lanes_shown.contains("keys"));

  app::app::select_track_by_id(app, "vox");
  EXPECT_EQ(app.selection.selected_clip, "take");
  EXPECT_EQ(app.shared_views.editor.editor_track, "vox");
  EXPECT_EQ(app.shared_views.editor.editor_range, (std::pair<double, double>{-0.5, 5.5}));
}

TEST(ShellRoutines, MarkerTimesAndClearItems) {
  const nlohmann::json markers =
      nlohmann::json::parse(R"([{"time": 1}, {"time": "2"}, 3, {"src": 4}, {"time": 2.5}])");
  EXPECT_EQ(app::app::warp_marker_times(markers), (std::vector<double>{1.0, 2.5}));
  EXPECT_TRUE(app::app::warp_marker_times(nlohmann::json::object()).empty());
  EXPECT_EQ(app::app::note_edit_clear_items({}), nlohmann::json::array());
  EXPECT_EQ(app::app::note_edit_clear_items({4, 1}).dump(),
            R"([{"clear":true,"index":4},{"clear":true,"index":1}])");
}

TEST(ShellRoutines, DeleteClearsTheEditsOfSelectedVocalNotes) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  app.project = routine_project();
  app.panels.lower_tab = app::layout::LowerTab::editor;
  app.selection.selected_clip = "take";
  app.selection.selected_notes = {5, 3, 2};
  app.selection.vocal_editor_active = true;
  // A render in flight: the clear waits in the vocal notes editor's queue (sent when that
  // render answers), and a dragged value shown on a cleared note goes at once.
  app::editors::VocalNotesState& notes = app::views::editor_tab_view(app.view_table).records().vocal_notes;
  notes.in_flight = "late";
  notes.optimistic_notes = {{2, {0, 1, 61}}, {3, {1, 2, 62}}, {5, {2, 3, 63}}};
  app::app::delete_selection(app);
  EXPECT_TRUE(a.sent().empty());
  ASSERT_TRUE(notes.queued.has_value());
  EXPECT_EQ(notes.queued->clip, "take");
  EXPECT_EQ(notes.queued->message, "Note edits cleared");
  EXPECT_EQ(notes.queued->args.dump(),
            R"({"clip":"take","notes":[{"clear":true,"index":2},{"clear":true,"index":5}]})");
  EXPECT_TRUE(notes.notes["take"].wanted);  // read again once the render is done
  EXPECT_EQ(notes.optimistic_notes.size(), 1u);
  EXPECT_TRUE(notes.optimistic_notes.contains(3));
  EXPECT_EQ(app.selection.selected_clip, "take");  // the notes stay; only their edits go
  notes.queued.reset();
  notes.in_flight.reset();

  // Notes without edits: nothing is sent, the status line says why.
  app.selection.selected_notes = {3};
  app::app::delete_selection(app);
  EXPECT_TRUE(a.sent().empty());
  ASSERT_TRUE(app.status.has_value());
  EXPECT_EQ(app.status->text, "The selected notes have no edits to clear.");
  EXPECT_FALSE(app.status->error);
}

// Delete acts on the first selection that applies: the automation point before the insert
// slot, the insert slot (while its device is the selected one) before the clip; a point or
// slot that names nothing is dropped and the key goes on.
TEST(ShellRoutines, DeleteTakesTheSelectionsInOrder) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  auto p = std::make_shared<model::Project>(*routine_project());
  model::Track& vox = p->tracks[0];
  vox.automation.lanes.push_back({"volume", true, true, std::nullopt, {{0, -6}, {1, 0}, {2, -3}}});
  model::Plugin eq;
  eq.id = "fx_eq";
  eq.type = "eq";
  vox.chain.push_back(eq);
  app.project = p;
  const app::arrange::LaneRef volume{"vox", "volume"};
  auto select_all = [&] {
    app.selection = {};
    app.selection.selected_clip = "take";
    app.selection.selected_device = app::app::DeviceRef{"vox", "fx_eq"};
    app.selection.insert_selection = app::app::DeviceRef{"vox", "fx_eq"};
    app.shared_views.arrange.automation_point = app::arrange::PointSelection{volume, 1};
  };
  select_all();
  app::app::delete_selection(app);
  std::vector<app::app::CommandRequest> sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "automation_set");
  EXPECT_EQ(sent[0].args["points"].size(), 2u) << sent[0].args.dump();
  EXPECT_FALSE(app.shared_views.arrange.automation_point);
  EXPECT_TRUE(app.selection.insert_selection) << "the slot waits for the next Delete";
  app::app::delete_selection(app);
  sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_remove");
  EXPECT_EQ(sent[0].args, (nlohmann::json{{"plugin", "fx_eq"}, {"target", "vox"}}));
  EXPECT_FALSE(app.selection.selected_device);
  EXPECT_EQ(app.selection.selected_clip, "take") << "the clip stays";

  // A point past the lane's end and a slot whose device is not the selected one: both dropped,
  // and the clip goes.
  select_all();
  app.shared_views.arrange.automation_point->index = 3;
  app.selection.selected_device = app::app::DeviceRef{"vox", "fx_other"};
  app::app::delete_selection(app);
  sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_delete");
  EXPECT_FALSE(app.shared_views.arrange.automation_point);
  EXPECT_FALSE(app.selection.insert_selection);
}

// Delete with several tracks selected removes them in one command, whose reply empties the
// selection and says how many went.
TEST(ShellRoutines, DeleteRemovesTheSelectedTracksAndSaysSo) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  std::vector<std::string> ids;
  for (const char* name : {"A", "B", "C"})
    ids.push_back(a.setup("track_add", {{"kind", "audio"}, {"name", name}})["id"]);
  (void)a.sent();
  app.selection = {};
  app.selection.selected_track = ids[2];
  app.selection.selected_tracks = {ids[2], ids[0]};
  app::app::delete_selection(app);
  const std::vector<app::app::CommandRequest> sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "track_remove");
  EXPECT_EQ(sent[0].args, (nlohmann::json{{"tracks", {ids[0], ids[2]}}}));
  ASSERT_TRUE(a.apply(sent));
  EXPECT_TRUE(app.selection.selected_tracks.empty());
  ASSERT_TRUE(app.status.has_value());
  EXPECT_EQ(app.status->text, "Deleted 2 tracks  \u00b7  Undo (Ctrl+Z)");
  EXPECT_FALSE(app.status->error);
  ASSERT_EQ(app.project->tracks.size(), 1u);
}

TEST(AudioWatch, ReadsTheOutputAndFitsTheWindow) {
  using State = app::app::AudioOutputStatus::State;
  struct Case {
    const char* report;
    State state;
    const char* text;
  };
  const Case cases[] = {
      {"null", State::unknown, ""},
      {R"({"current": {"output": "Speakers"}, "outputs": ["Speakers"]})", State::playing, ""},
      {R"({"current": null, "outputs": []})", State::problem, "No audio output device was found."},
      {R"({"current": {"output": ""}, "outputs": ["Speakers"]})", State::problem,
       "The audio output could not be opened."},
      {R"({"current": {"error": "Device busy"}})", State::problem, "Device busy"},
  };
  for (const Case& c : cases) {
    const app::app::AudioOutputStatus p =
        app::audio_settings::output_problem_text(nlohmann::json::parse(c.report));
    EXPECT_EQ(p.state, c.state) << c.report;
    EXPECT_EQ(p.text.rfind(c.text, 0), 0u) << p.text;
  }
  // The session's rate while playing: 0 when missing, not a whole number or past 32 bits.
  const std::pair<const char*, std::uint32_t> rates[] = {
      {"48000", 48000},  {"\"48000\"", 0}, {"-1", 0}, {"44100.5", 0}, {"4294967295", 4294967295u},
      {"4294967296", 0}, {"4295015296", 0}};
  for (const auto& [rate, want] : rates)
    EXPECT_EQ(app::audio_settings::output_problem_text(
                  nlohmann::json::parse(std::string(R"({"current": {"output": "A", "sample_rate": )") + rate +
                                        "}}"))
                  .sample_rate,
              want)
        << rate;
  // No output listed at all, or outputs that would not open; a retry's error names it better.
  const nlohmann::json none = nlohmann::json::parse(R"({"current": {}, "outputs": []})");
  EXPECT_TRUE(app::audio_settings::output_problem_text(none).no_device);
  const nlohmann::json two =
      nlohmann::json::parse(R"({"current": {}, "outputs": [{"name": "A"}, {"name": "B"}]})");
  EXPECT_FALSE(app::audio_settings::output_problem_text(two).no_device);
  EXPECT_EQ(
      app::app::collect_names(nlohmann::json::parse(R"([{"name": "A"}, 3, "C", {"id": 1}, {"name": "B"}])")),
      (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(app::audio_settings::output_problem_text(two, std::string("A is busy (-50)")).text,
            "A is busy (-50)");
  // The banner drops only the last parenthesised part.
  EXPECT_EQ(app::app::banner_detail("A is busy (-50)"), "A is busy");
  EXPECT_EQ(app::app::banner_detail("A (USB) is busy (-50)"), "A (USB) is busy");
  EXPECT_EQ(app::app::banner_detail("A is busy"), "A is busy");
  EXPECT_EQ(app::app::banner_detail("Speakers (USB) is in use by another app."),
            "Speakers (USB) is in use by another app.");  // not trailing: the sentence stays whole
  // 1600 x 1000 on a 1440 x 900 screen is maximised on the third frame only; a fitting one not.
  EXPECT_TRUE(app::app::needs_fit(3, false, 1440.0f, 900.0f, 1600, 1000));
  EXPECT_FALSE(app::app::needs_fit(2, false, 1440.0f, 900.0f, 1600, 1000));
  EXPECT_FALSE(app::app::needs_fit(3, true, 1440.0f, 900.0f, 1600, 1000));
  EXPECT_FALSE(app::app::needs_fit(3, false, 1920.0f, 1080.0f, 1600, 1000));
  EXPECT_TRUE(app::app::needs_fit(3, false, 1920.0f, 1030.0f, 1600, 1000));  // taller than it less 40
  EXPECT_FALSE(app::app::needs_fit(3, false, std::nullopt, 900.0f, 1600, 1000));
  // Over the projects home a read list must hold a project; an unread one holds nothing back.
  struct Home {
    bool shown;
    std::optional<std::size_t> listed;
    bool banner;
  } homes[] = {{false, std::nullopt, true}, {true, std::nullopt, true}, {true, 0, false}, {true, 2, true}};
  for (const Home& h : homes)
    EXPECT_EQ(app::app::home_allows_banner(h.shown, h.listed), h.banner)
        << h.shown << " " << h.listed.value_or(99);
}

// An output unplugged while playing: the window notices the engine's output closing, asks for
// the report, retries the set-up by itself and plays on the device that is left.
TEST(AudioWatch, AnOutputThatVanishesWhilePlayingRecoversOnItsOwn) {
  io_driver::NullDeviceSpec spare;
  spare.name = "Spare";
  io_driver::NullHardware::instance().add_device(spare);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  app.startup.bench.reset();  // a normal run
  ASSERT_TRUE(a.engine->command("audio_configure", {{"driver", "null"}, {"output", "Null device"}}));
  app::app::audio_state(app).audio_devices = *a.engine->command("audio_devices", nlohmann::json::object());
  test_app::HeadlessUi ui(1200, 700);
  app::shell::FrameInfo info;
  info.width = 1200;
  info.height = 700;
  const auto playing_on = [&] {
    const app::app::AudioOutputStatus p =
        app::audio_settings::output_problem_text(app::app::audio_state(app).audio_devices);
    return p.state == app::app::AudioOutputStatus::State::playing ? p.output : std::string();
  };
  EXPECT_EQ(playing_on(), "Null device");
  io_driver::NullHardware::instance().remove_device("Null device");
  for (int i = 0; i < 200 && playing_on() != "Spare"; ++i) {
    app.frame_time += 0.1;
    app.drain_replies();
    ui.frame({}, [&](const app::views::Area&) { app::app::audio_watch_step(app, info); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(playing_on(), "Spare");
  EXPECT_TRUE(a.engine->shared().output_open.load());
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
}

// The banner is 92 points tall for up to two lines of detail and grows for more, so the text
// never runs under its buttons.
TEST(AudioWatch, TheBannerGrowsForALongDetail) {
  test_app::HeadlessUi ui(1200, 700);
  const std::string long_text(600, 'w');
  for (const auto& [width, text, tall] : {std::tuple{720.0f, std::string("Speakers is busy (-50)"), false},
                                          std::tuple{300.0f, long_text, true}}) {
    const float banner_width = width;
    const std::string& detail = text;
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) {
        (void)app::app::no_sound_banner(10, 58, banner_width, false, detail, false);
      });
    const ImGuiWindow* w = ImGui::FindWindowByName("no_sound_banner");
    ASSERT_NE(w, nullptr);
    if (tall) {
      EXPECT_GT(w->Size.y, 92.0f);
    } else {
      EXPECT_EQ(w->Size.y, 92.0f);
    }
  }
}

// The banner's 1-point border lies on whole pixels also where the banner's edges do not: a long
// detail wrapped over several lines gives it a fractional height, a window of fractional width a
// fractional width. Opposite edges of the stroke then still sum to a whole number.
TEST(AudioWatch, TheBannerBorderStaysOnWholePixels) {
  test_app::HeadlessUi ui(1200, 700);
  const std::string long_text(200, 'w');
  struct Case {
    float width;
    std::string text;
  };
  for (const Case& c : {Case{300, long_text}, Case{720.5f, "Busy (-50)"}}) {
    const float width = c.width;
    for (int i = 0; i < 2; ++i)
      ui.frame({}, [&](const app::views::Area&) {
        (void)app::app::no_sound_banner(10, 58, width, false, c.text, false);
      });
    constexpr ImU32 k_border = IM_COL32(143, 80, 76, 0);
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int i = 0; data != nullptr && i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
        if ((v.col & 0x00ffffffu) != (k_border & 0x00ffffffu)) continue;
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
      }
    ASSERT_LT(lo.x, hi.x) << width;
    const float across = lo.x + hi.x, down = lo.y + hi.y;
    EXPECT_FLOAT_EQ(across, std::round(across)) << width;
    EXPECT_FLOAT_EQ(down, std::round(down)) << width;
  }
}

// The banner stands in front of the window's panels, but a popup menu opened over it (the KEY
// picker under the top bar) stays in front of the banner.
TEST(AudioWatch, AnOpenPopupStaysInFrontOfTheBanner) {
  test_app::HeadlessUi ui(1200, 700);
  const auto order = [](const ImGuiWindow* w) {
    const ImVector<ImGuiWindow*>& all = ImGui::GetCurrentContext()->Windows;
    for (int i = 0; i < all.Size; ++i)
      if (all[i] == w) return i;
    return -1;
  };
  const ImGuiWindow* popup = nullptr;
  for (int i = 0; i < 3; ++i)
    ui.frame({}, [&](const app::views::Area&) {
      if (i == 1) ImGui::OpenPopup("picker");
      if (ImGui::BeginPopup("picker")) {
        popup = ImGui::GetCurrentWindow();
        ImGui::TextUnformatted("major");
        ImGui::EndPopup();
      }
      (void)app::app::no_sound_banner(10, 58, 720, false, "", false);
    });
  ASSERT_NE(popup, nullptr);
  const ImGuiWindow* banner = ImGui::FindWindowByName("no_sound_banner");
  ASSERT_NE(banner, nullptr);
  EXPECT_GT(order(popup), order(banner));
}

// Each banner control answers with its action word: the three buttons from the left, 8 apart,
// and the close button in the top-right corner.
TEST(AudioWatch, TheBannerControlsGiveTheirActions) {
  test_app::HeadlessUi ui(1200, 700);
  constexpr float k_left = 10, k_top = 58, k_width = 720;
  const auto button_w = [](const char* label) { return panels::widgets::text_width(label, 11.5f) + 20; };
  const float retry_x = k_left + 44 + button_w("Try again") / 2;
  const float settings_x = k_left + 44 + button_w("Try again") + 8 + button_w("Audio settings\u2026") / 2;
  const float system_x = k_left + 44 + button_w("Try again") + 8 + button_w("Audio settings\u2026") + 8 +
                         button_w("Sound settings") / 2;
  const float row_y = k_top + 92 - 13;
  struct Case {
    float x, y;
    const char* action;
  };
  for (const Case& c : {Case{retry_x, row_y, "retry"}, Case{settings_x, row_y, "settings"},
                        Case{system_x, row_y, "system"}, Case{k_left + k_width - 16, k_top + 16, "hide"}}) {
    std::optional<std::string> action;
    for (const app::shell::RawInput& in :
         {app::shell::RawInput{}, app::shell::RawInput{{test_app::move(c.x, c.y), test_app::down(c.x, c.y)}},
          app::shell::RawInput{{test_app::up(c.x, c.y)}}})
      ui.frame(in, [&](const app::views::Area&) {
        if (auto a = app::app::no_sound_banner(k_left, k_top, k_width, true, "", false)) action = a;
      });
    EXPECT_EQ(action, std::optional<std::string>(c.action)) << c.action;
  }
}

TEST(AudioWatch, RetriesOnceThenShowsTheBannerUntilHidden) {
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  ASSERT_TRUE(a.settle([&] { return app.reply_fns.empty(); }));
  app.startup.bench.reset();  // a normal run
  app::app::audio_state(app).audio_devices = nlohmann::json::parse(R"({"current": null, "outputs": []})");
  test_app::HeadlessUi ui(1200, 700);
  app::shell::FrameInfo info;
  info.width = 1200;
  info.height = 700;
  bool banner = false;
  auto frame = [&](app::shell::RawInput in = {}) {
    ui.frame(in, [&](const app::views::Area&) {
      app::app::audio_watch_step(app, info);
      ImGuiWindow* w = ImGui::FindWindowByName("no_sound_banner");
      banner = w != nullptr && w->Active;
    });
  };
  frame();
  EXPECT_TRUE(app::app::audio_state(app).audio_watch.retry_in_flight);
  EXPECT_EQ(app.reply_fns.size(), 1u);  // one "audio_configure" retry
  EXPECT_FALSE(banner);
  frame();
  EXPECT_EQ(app.reply_fns.size(), 1u);  // not doubled while it runs
  app.reply_fns.clear();                // the retry answered and the output still failed
  app::app::audio_state(app).audio_watch.retry_in_flight = false;
  frame();
  EXPECT_TRUE(banner);
  EXPECT_TRUE(app.reply_fns.empty());  // no second automatic retry

  // Hidden, also through a new problem, until a retry succeeds.
  app::app::audio_state(app).audio_watch.banner_dismissed = true;
  frame();
  EXPECT_FALSE(banner);
  app::app::audio_state(app).audio_devices =
      nlohmann::json::parse(R"({"current": null, "outputs": ["Speakers"]})");
  frame();
  EXPECT_TRUE(app::app::audio_state(app).audio_watch.retry_in_flight);  // a new problem gets its own retry
  app.reply_fns.clear();
  app::app::audio_state(app).audio_watch.retry_in_flight = false;
  frame();
  EXPECT_FALSE(banner);
  app::audio_settings::on_retry_reply(app, nlohmann::json::object());
  app.reply_fns.clear();
  app::app::audio_state(app).device_lists_requested = false;
  frame();
  EXPECT_TRUE(banner);
  // A stream that is open without an output is not reopened over: the banner at once.
  app::app::audio_state(app).audio_devices =
      nlohmann::json::parse(R"({"current": {"error": "Device busy"}, "outputs": ["Speakers"]})");
  frame();
  EXPECT_FALSE(app::app::audio_state(app).audio_watch.retry_in_flight);
  EXPECT_TRUE(app.reply_fns.empty());
  EXPECT_TRUE(banner);
  // Working output: no banner.
  app::app::audio_state(app).audio_devices = nlohmann::json::parse(R"({"current": {"output": "Speakers"}})");
  frame();
  EXPECT_FALSE(banner);
  // Without a sound card the engine plays to the null driver: the program runs, nothing is
  // heard, and the banner says so with its Audio settings.
  app::app::audio_state(app).audio_devices = nlohmann::json::parse(
      R"({"current": {"output": "Null device", "driver": "null"}, "outputs": [{"name": "Null device"}]})");
  const app::app::AudioOutputStatus silent = app::app::output_status(app);
  EXPECT_EQ(silent.state, app::app::AudioOutputStatus::State::playing);
  EXPECT_TRUE(silent.silent && silent.no_device);
  EXPECT_EQ(
      silent.text,
      "No audio output device was found. Plug in headphones or speakers, or turn one on in the system's "
      "sound settings, then press Try again.");
  frame();
  EXPECT_TRUE(banner);
  EXPECT_TRUE(app.reply_fns.empty()) << "no retry over the running stream";
  const ImGuiWindow* w = ImGui::FindWindowByName("no_sound_banner");
  ASSERT_NE(w, nullptr);
  const float bx = w->Pos.x + 44 + panels::widgets::text_width("Try again", 11.5f) + 20 + 8 + 20;
  const float by = w->Pos.y + w->Size.y - 13;
  frame({{test_app::move(bx, by), test_app::down(bx, by)}});
  frame({{test_app::up(bx, by)}});
  EXPECT_TRUE(app::app::audio_state(app).audio_open) << "Audio settings\u2026 opens the settings";
}

}  // namespace

namespace {

// Hover texts stay inside the window wherever the pointer is, however long they are.
TEST(HoverText, TooltipsStayInsideTheWindow) {
  test_app::HeadlessUi ui(1024, 600);
  const std::string long_text(400, 'w');
  struct Case {
    float x, y;
    std::string text;
  };
  const Case cases[] = {
      {1020, 300, long_text},
      {1020, 596, long_text},
      {4, 596, "EQ Eight \u00b7 click to edit, double-click for its window, right-click for more"},
      {1020, 4, "short"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // The toolkit sizes a tooltip in its first frame and places it in the next.
    for (int i = 0; i < 3; ++i)
      ui.frame({{move(c.x, c.y)}}, [&](const app::views::Area&) {
        app::widgets::hover_text(app::widgets::sense("tip", {0, 0, 1024, 600}), c.text);
      });
    const ImGuiWindow* tip = nullptr;
    for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && w->Active) tip = w;
    ASSERT_NE(tip, nullptr);
    EXPECT_GE(tip->Pos.x, 0);
    EXPECT_GE(tip->Pos.y, 0);
    EXPECT_LE(tip->Pos.x + tip->Size.x, 1024);
    EXPECT_LE(tip->Pos.y + tip->Size.y, 600);
  }
}

// Text painted with a wrap width: a text that fits stays one line as without it; a longer one
// breaks into lines no wider than the wrap, `size` apart, and the block is aligned whole.
TEST(PaintText, WrapsAtItsWidthAndAlignsTheBlock) {
  test_app::HeadlessUi ui(800, 600);
  namespace pw = panels::widgets;
  ui.frame({}, [&](const app::views::Area&) {
    const std::string long_text = "Cmaj7 over G with an added ninth and a raised eleventh in the bass voice";
    const float one_line =
        pw::paint_text(nullptr, pw::k_left_top, "Cmaj7", panels::theme::k_text, {0, 0}, 26).height();
    const struct {
      std::string text;
      float wrap;
      int lines;
    } cases[] = {{"Cmaj7", 600, 1}, {"Cmaj7", 0, 1}, {long_text, 0, 1}, {long_text, 300, 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text + " @ " + std::to_string(c.wrap));
      const panels::Rect r = pw::paint_text(nullptr, pw::k_left_center, c.text, panels::theme::k_text,
                                            {10, 200}, 26, panels::theme::Face::regular, c.wrap);
      EXPECT_FLOAT_EQ(r.left, 10);
      EXPECT_NEAR((r.top + r.bottom) / 2, 200, 1e-3);
      if (c.wrap > 0) {
        EXPECT_LE(r.width(), c.wrap);
      }
      if (c.lines == 1) {
        EXPECT_FLOAT_EQ(r.height(), one_line);
        EXPECT_FLOAT_EQ(r.width(), pw::text_width(c.text, 26));
      } else {
        EXPECT_GE(r.height(), 2 * one_line);
      }
    }
  });
}

// A weight reaches the face the text is measured in, and a value other than a text is written
// first: a number paints as its shortest decimal, a small integer type as a number.
TEST(PaintText, AWeightPicksTheFaceAndAValueIsWrittenFirst) {
  test_app::HeadlessUi ui(800, 600);
  namespace pw = panels::widgets;
  ui.frame({}, [&](const app::views::Area&) {
    const auto width = [](auto value, int weight) {
      return pw::paint_text(nullptr, pw::k_left_top, value, panels::theme::k_text, {0, 0}, 26, weight)
          .width();
    };
    EXPECT_GT(width("Get the idea down", 700), width("Get the idea down", 400));
    EXPECT_FLOAT_EQ(width(1.5, 600), width("1.5", 600));
    EXPECT_FLOAT_EQ(width(-12, 510), width("-12", 510));
    EXPECT_FLOAT_EQ(width(std::uint8_t{65}, 400), width("65", 400));
    const panels::Rect none =
        pw::paint_text(nullptr, pw::k_center, "", panels::theme::k_text, {40, 30}, 12, 600);
    EXPECT_FLOAT_EQ(none.width(), 0);
    EXPECT_FLOAT_EQ(none.left, 40);
  });
}

// A hover area laid over a control drawn before it: both are hovered, the control keeps its
// click, the area is an item under its own id, and away from it nothing is hovered.
TEST(HoverArea, HoversOverAControlAndLeavesItsClick) {
  test_app::HeadlessUi ui(400, 300);
  app::widgets::Response control, area;
  ImGuiID item = 0, wanted = 0;
  auto frame = [&](app::shell::RawInput in) {
    ui.frame(in, [&](const app::views::Area&) {
      control = app::widgets::sense("seg", {100, 100, 250, 122});
      area = app::widgets::hover_area("seg_tip", {100, 100, 250, 122});
      item = ImGui::GetItemID();
      wanted = ImGui::GetID("seg_tip");
    });
  };
  frame({{move(120, 110)}});
  frame({});  // the window under the pointer is known from the second frame on
  EXPECT_TRUE(area.hovered);
  EXPECT_TRUE(control.hovered);
  EXPECT_EQ(item, wanted);
  frame({{down(120, 110)}});
  frame({{up(120, 110)}});
  EXPECT_TRUE(control.clicked);
  EXPECT_FALSE(area.clicked);
  frame({{move(300, 200)}});
  EXPECT_FALSE(area.hovered);
}

}  // namespace

namespace {

// The weighted painter has a face of its own for each weight the interface paints, each wider
// than the one below it for the same text, and anchors its box like the other painters; an
// empty text is a box of no width at the anchor.
TEST(WeightedText, EachWeightHasItsFaceAndTheBoxFollowsTheAnchor) {
  test_app::HeadlessUi ui(400, 300);
  if (!test_app::inter_faces_loaded())
    GTEST_SKIP() << "the Inter faces are not installed (fonts-inter-variable, python3-fonttools): every "
                    "weight is painted in a DejaVu face";
  namespace rig = panels::tonecast::rigview;
  ui.frame({}, [&](const app::views::Area&) {
    const int weights[] = {400, 510, 600, 700};
    float last = 0;
    for (const int w : weights) {
      SCOPED_TRACE(w);
      const panels::Rect box = rig::weighted_text(nullptr, panels::widgets::k_left_top, "Get the idea down",
                                                  panels::theme::k_text, {10, 20}, 26, w);
      EXPECT_FLOAT_EQ(box.left, 10);
      EXPECT_FLOAT_EQ(box.top, 20);
      EXPECT_GT(box.width(), last);
      last = box.width();
      for (const int other : weights)
        if (other != w) {
          EXPECT_NE(panels::theme::weighted_font(w), panels::theme::weighted_font(other));
        }
    }
    EXPECT_EQ(panels::theme::weighted_font(560), panels::theme::weighted_font(600));
    const panels::Rect centred =
        rig::weighted_text(nullptr, panels::widgets::k_center, 42, panels::theme::k_text, {100, 50}, 12, 510);
    EXPECT_NEAR((centred.left + centred.right) / 2, 100, 1e-3);
    EXPECT_NEAR((centred.top + centred.bottom) / 2, 50, 1e-3);
    EXPECT_FLOAT_EQ(centred.width(), rig::weighted_text(nullptr, panels::widgets::k_left_top, "42",
                                                        panels::theme::k_text, {0, 0}, 12, 510)
                                         .width());
    // A fractional value is painted as the stream writes it.
    EXPECT_FLOAT_EQ(
        rig::weighted_text(nullptr, panels::widgets::k_left_top, 2.5, panels::theme::k_text, {0, 0}, 12, 510)
            .width(),
        rig::weighted_text(nullptr, panels::widgets::k_left_top, "2.5", panels::theme::k_text, {0, 0}, 12,
                           510)
            .width());
    const panels::Rect none =
        rig::weighted_text(nullptr, panels::widgets::k_left_top, "", panels::theme::k_text, {5, 6}, 12, 600);
    EXPECT_FLOAT_EQ(none.width(), 0);
    EXPECT_FLOAT_EQ(none.left, 5);
  });
}

}  // namespace

namespace {

// Menus and hover texts open in the program's look: margins, the menu text size and a frame,
// where the views' window style has none; a hover text beside a control never covers it.
TEST(PopupLook, MenusAndHoverTextsHaveMarginsAndTheMenuTextSize) {
  test_app::HeadlessUi ui(1200, 800);
  const ImGuiWindow* menu = nullptr;
  const ImGuiWindow* tip = nullptr;
  float menu_text = 0;
  bool open = true;
  const auto frame = [&] {
    ui.frame({}, [&](const app::views::Area&) {
      if (std::exchange(open, false)) ImGui::OpenPopup("look_menu");
      if (app::widgets::begin_popup("look_menu")) {
        ImGui::Selectable("Volume");
        menu = ImGui::GetCurrentWindow();
        menu_text = ImGui::GetFontSize();
        ImGui::EndPopup();
      }
      app::widgets::tooltip_beside({1100, 760, 1190, 790},
                                   "Scan for plugins\nLooks for plugins on this computer.");
      tip = ImGui::FindWindowByName("##Tooltip_00");
    });
  };
  frame();
  frame();
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->WindowPadding.x, app::widgets::k_popup_margin_x);
  EXPECT_EQ(menu->WindowPadding.y, app::widgets::k_popup_margin_y);
  EXPECT_FLOAT_EQ(menu_text, app::widgets::k_popup_text);
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->WindowPadding.x, app::widgets::k_popup_margin_x);
  EXPECT_LE(tip->Pos.y + tip->Size.y, 760.0f) << "a control at the window's foot gets its text above it";
  EXPECT_LE(tip->Pos.x + tip->Size.x, 1200.0f);

  // The fader's MIDI Learn menu: the same margins, on the bar fill.
  model::Project project = model::Project::new_("x", 48000);
  test_app::ViewWorld world(project);
  const ImGuiWindow* learn = nullptr;
  const auto learn_frame = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      app::midi_ui::learn_ring(world.snap, world.sink, world.shared.learn, {100, 100, 146, 322}, "t1",
                               "volume");
      const ImGuiContext& g = *ImGui::GetCurrentContext();
      learn = g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    });
  };
  learn_frame({{test_app::move(120, 200)}});
  learn_frame({{test_app::down(120, 200, 1)}});
  learn_frame({{test_app::up(120, 200, 1)}});
  learn_frame({});
  ASSERT_NE(learn, nullptr) << "a right-click opens the menu";
  EXPECT_EQ(learn->WindowPadding.y, app::widgets::k_popup_margin_y);
  EXPECT_GT(test_app::painted(0x202327, learn->Pos.x, learn->Pos.y, learn->Pos.x + learn->Size.x,
                              learn->Pos.y + learn->Size.y),
            0u);

  struct Case {
    panels::Rect control;
    bool below;
  } cases[] = {{{100, 100, 200, 124}, true}, {{1100, 100, 1196, 124}, true}, {{500, 770, 600, 796}, false}};
  for (const Case& c : cases) {
    const panels::Vec2 size{300, 60};
    const panels::Vec2 at = app::widgets::tooltip_place(c.control, size, {1200, 800});
    const bool overlaps = at.x < c.control.right && at.x + size.x > c.control.left &&
                          at.y < c.control.bottom && at.y + size.y > c.control.top;
    EXPECT_FALSE(overlaps) << c.control.left << "," << c.control.top;
    EXPECT_EQ(at.y >= c.control.bottom, c.below);
    EXPECT_GE(at.x, 0);
    EXPECT_LE(at.x + size.x, 1200);
  }
}

}  // namespace
