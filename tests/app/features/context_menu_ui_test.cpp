// The arrangement's right-click menus through the raw-input hook: a right-click opens the menu
// the model gives for what lay under the pointer, and clicking an entry sends its command
// (recorded at the sender) or runs its step in the window.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/app/menu/menu_app.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_panel.h"
#include "app/features/arrange/automation_button.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/tempo/tempo_lane.h"
#include "app/kit/app/modal.h"
#include "engine/automation/param_desc.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "tests/app/arrangement_fixture.h"
#include "tests/app/headless_ui.h"

namespace {

using Json = nlohmann::json;
using app::shell::RawInput;
using test_app::down;
using test_app::mods;
using test_app::move;
using test_app::up;

using test_app::row_mid;
using test_app::x_at;

using test_app::click_entry;

class ContextMenus : public test_app::ArrangementTest {
 protected:
  ContextMenus() { step_ = 0.5; }
  void SetUp() override {
    audio_ = a_.setup("track_add", {{"kind", "audio"}, {"name", "Vox"}})["id"];
    keys_ = a_.setup("track_add", {{"kind", "instrument"}, {"name", "Keys"}})["id"];
    bus_ = a_.setup("track_add", {{"kind", "bus"}, {"name", "Bus"}})["id"];
    clip_ = a_.setup("midi_clip_create", {{"track", keys_}, {"start", 1.0}, {"length", 2.0}})["id"];
    idle();
    a_.sent();
  }
  // Right-clicks at (x, y) and lets the menu settle; the texts of its entries. A menu still
  // open is first closed by a click on the empty space below the tracks (as a user does: the
  // press that closes a popup reaches nothing under it).
  std::vector<std::string> right_click(float x, float y) {
    frame({{move(x_at(5), 500), down(x_at(5), 500)}});
    frame({{up(x_at(5), 500)}});
    frame({{mods(0), move(x, y), down(x, y, 1)}});
    frame({{up(x, y, 1)}});
    frame({{move(x + 1, y + 1)}});
    return menu_texts();
  }
  void choose(const std::string& text) {
    click_entry([this](const RawInput& in) { frame(in); }, text);
    idle();
  }

  std::string audio_, keys_, bus_, clip_;
};

TEST_F(ContextMenus, ClipMenuMutesAndDeletesTheClip) {
  const std::vector<std::string> want = {"Split at playhead        Ctrl-E", "Duplicate        Ctrl-D", "Mute",
                                         "Open in editor", "Delete"};
  EXPECT_EQ(right_click(x_at(2), row_mid(1)), want);
  choose("Mute");
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_set");
  EXPECT_EQ(sent[0].args, (Json{{"clip", clip_}, {"muted", true}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(a_.app->project->tracks[1].clips[0].muted);

  EXPECT_EQ(right_click(x_at(2), row_mid(1))[2], "Unmute");
  choose("Delete");
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "clip_delete");
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_TRUE(a_.app->project->tracks[1].clips.empty());
}

// Escape closes an open drawn menu (the frame ends as the window's does), and nothing is sent.
TEST_F(ContextMenus, EscapeClosesTheOpenMenu) {
  ASSERT_FALSE(right_click(x_at(2), row_mid(1)).empty());
  const auto with_escape = [this](bool held) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Escape] = 256;
    io.KeysDown[256] = held;
    ui_.frame(
        {{move(x_at(2) + 1, row_mid(1) + 1)}},
        [this](const app::views::Area& area) {
          test_app::draw_arrangement(*a_.app, area);
          app::app::close_popup_on_escape();
        },
        0.5);
    return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  };
  EXPECT_TRUE(with_escape(false));
  EXPECT_FALSE(with_escape(true));
  EXPECT_FALSE(with_escape(false));
  EXPECT_TRUE(a_.sent().empty());
}

// The screenshot scene "hdr-fx-pop": in low headers (insert badges), only the track with the
// most inserts, the last of two with as many, has its chain popup open, below its badge.
TEST_F(ContextMenus, TheHeaderFxSceneHoldsTheFullestChainOpen) {
  for (const auto& [track, count] : {std::pair{audio_, 1}, std::pair{keys_, 2}, std::pair{bus_, 2}})
    for (int i = 0; i < count; ++i) a_.setup("fx_add", {{"target", track}, {"type", "eq"}});
  a_.app->shared_views.arrange.track_height = 56;
  test_app::arrangement_view(*a_.app).record().chain_popup_scene = true;
  idle();
  idle();
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  ASSERT_EQ(g.OpenPopupStack.Size, 1);
  ASSERT_NE(g.OpenPopupStack[0].Window, nullptr);
  const float top = g.OpenPopupStack[0].Window->Pos.y;
  const float bus_row = test_app::k_lanes_top + 2 * 56;
  EXPECT_GT(top, bus_row);
  EXPECT_LT(top, bus_row + 56 + 4);
  test_app::arrangement_view(*a_.app).record().chain_popup_scene = false;
}

TEST_F(ContextMenus, TheTakesRowGathersStackedClips) {
  // A second clip over the first: the clip's takes row gathers them; choosing sends the command.
  a_.setup("midi_clip_create", {{"track", keys_}, {"start", 2.0}, {"length", 2.0}});
  idle();
  right_click(x_at(1.5), row_mid(1));
  choose("Make takes from the clips stacked here");
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "takes_from_clips");
  EXPECT_EQ(sent[0].args, (Json{{"track", keys_}, {"start", 1.0}, {"end", 3.0}}));
}

// A right press on a track's name opens its track menu, as one on the header's empty part does.
TEST_F(ContextMenus, TheTrackMenuOpensFromTheNameAsFromTheHeader) {
  const float y = 48 + 5 + 9;  // the first header's name row
  const std::vector<std::string> menu = right_click(20 + 8, y);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(right_click(20 + 70, y), menu);
}

TEST_F(ContextMenus, HeaderInsertMenuBypassesCopiesAndPastes) {
  a_.setup("fx_add", {{"target", audio_}, {"type", "eq"}});
  idle();
  const std::string eq = a_.app->project->tracks[0].chain[0].id;
  // The first header's insert row: its first pill from x 13, 46 points wide; the add button after.
  const float y = 48 + 48.6f + 8;
  std::vector<std::string> rows = right_click(20 + 13, y);
  EXPECT_EQ(rows, (std::vector<std::string>{"Open in a Window", "Replace\u2026", "Bypass", "Copy Insert",
                                            "Paste Insert", "Remove"}));
  // The menu is 230 to 260 points wide.
  ASSERT_FALSE(ImGui::GetCurrentContext()->OpenPopupStack.empty());
  const ImGuiWindow* popup = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
  ASSERT_NE(popup, nullptr);
  EXPECT_GE(popup->Size.x, 230.0f);
  EXPECT_LE(popup->Size.x, 260.0f);
  choose("Bypass");
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"target", audio_}, {"plugin", eq}, {"bypass", true}}));
  right_click(20 + 13, y);
  choose("Copy Insert");
  EXPECT_TRUE(a_.sent().empty());
  // The add button's menu pastes the copy onto the track, after its chain.
  EXPECT_EQ(right_click(13 + 49 + 9, y),
            (std::vector<std::string>{"Paste Insert", "Paste on Every Channel"}));
  choose("Paste Insert");
  ASSERT_TRUE(a_.settle([&] { return a_.app->project->tracks[0].chain.size() == 2; }));
}

// The chord device sits in the track's MIDI effect slot, not in its chain: its menu's window
// entry still finds it there and opens its panel.
TEST_F(ContextMenus, TheChordDevicesMenuOpensItsWindow) {
  a_.setup("current_set", {{"track", keys_}});
  idle();
  const model::Track* keys = a_.app->project->track(keys_);
  ASSERT_TRUE(keys != nullptr && keys->midi_fx);
  const model::Plugin chord = *keys->midi_fx;
  const app::menu::Menu m =
      app::track_inserts::insert_menu(*a_.app->project, {keys_, chord, 0, 1, true, {}}, std::nullopt);
  const app::menu::MenuEntry* open = app::menu::find_entry(m, "Open in a Window");
  ASSERT_NE(open, nullptr);
  a_.app->selection = {};
  a_.app->shared_views.inspector.float_panel = false;
  app::menu::perform(*a_.app, open->action);
  ASSERT_TRUE(a_.app->selection.selected_device);
  EXPECT_EQ(a_.app->selection.selected_device->track, keys_);
  EXPECT_EQ(a_.app->selection.selected_device->device, chord.id);
  EXPECT_TRUE(a_.app->shared_views.inspector.float_panel);
  EXPECT_TRUE(a_.sent().empty());
}

// "Copy to" copies the insert as a copy dropped with Alt held does: the reply names the copy in
// the status line.
TEST_F(ContextMenus, CopyToCopiesTheInsertAndReportsIt) {
  a_.setup("fx_add", {{"target", audio_}, {"type", "eq"}});
  idle();
  const model::Plugin eq = a_.app->project->tracks[0].chain[0];
  const app::menu::Menu m =
      app::track_inserts::insert_menu(*a_.app->project, {audio_, eq, 0, 1, true, {}}, std::nullopt);
  const app::menu::MenuEntry* copy_to = app::menu::find_entry(m, "Copy to");
  ASSERT_NE(copy_to, nullptr);
  const app::menu::MenuEntry* master = app::menu::find_entry(copy_to->children, "Master");
  ASSERT_NE(master, nullptr);
  a_.app->status.reset();
  app::menu::perform(*a_.app, master->action);
  ASSERT_TRUE(a_.settle([&] { return a_.app->project->master.chain.size() == 1 && a_.app->status; }));
  EXPECT_FALSE(a_.app->status->error);
  EXPECT_NE(a_.app->status->text.find(" copied to Master with its settings."), std::string::npos)
      << a_.app->status->text;
  EXPECT_EQ(a_.app->project->tracks[0].chain.size(), 1u);
}

TEST_F(ContextMenus, TheHeadersChainPopupListsItsInsertsAndBypassesFromTheDot) {
  a_.setup("fx_add", {{"target", audio_}, {"type", "eq"}});
  a_.setup("fx_add", {{"target", audio_}, {"type", "compressor"}});
  a_.app->shared_views.arrange.track_height = 56;
  idle();
  const std::vector<model::Plugin> chain = a_.app->project->tracks[0].chain;
  // Two-row headers: the insert badge opens the whole chain.
  const float bx = 260, by = 48 + 37 + 8;
  frame({{move(bx, by), down(bx, by)}});
  frame({{up(bx, by)}});
  frame({{move(bx + 1, by + 1)}});
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  EXPECT_EQ(rows,
            (std::vector<std::string>{chain[0].name, chain[1].name, "Add an Effect\u2026", "Paste Insert"}));
  // The second row's status dot bypasses that insert.
  const app::menu::DrawnEntry second = app::menu::last_drawn_menu()[1];
  const float dx = second.left + 11, dy = (second.top + second.bottom) / 2;
  frame({{move(dx, dy)}});
  frame({{down(dx, dy)}});
  frame({{up(dx, dy)}});
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"target", audio_}, {"plugin", chain[1].id}, {"bypass", true}}));
}

TEST_F(ContextMenus, AudioHeadersInputChipChoosesTheHardwareInput) {
  // The fader row right of the pan knob holds an audio track's input chip; two channels by default.
  const float x = 220, y = 48 + 26 + 9;
  frame({{move(x, y), down(x, y)}});
  frame({{up(x, y)}});
  frame({{move(x + 1, y + 1)}});
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  EXPECT_EQ(rows, (std::vector<std::string>{"Input 1 (mono)", "Input 2 (mono)", "Inputs 1+2 (stereo)"}));
  choose("Inputs 1+2 (stereo)");
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (Json{{"track", audio_}, {"input", {0, 1}}}));
}

TEST_F(ContextMenus, EmptyPlacesOfferTheirTrackEntryAndAddTracks) {
  const std::vector<std::string> adds = {"Add audio track", "Add instrument track", "Add bus"};
  std::vector<std::string> want = {"New MIDI clip here"};
  want.insert(want.end(), adds.begin(), adds.end());
  EXPECT_EQ(right_click(x_at(5), row_mid(1)), want);
  choose("New MIDI clip here");
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "midi_clip_create");
  EXPECT_EQ(sent[0].args, (Json{{"track", keys_}, {"start", 4.0}, {"length", 2.0}}));

  EXPECT_EQ(right_click(x_at(5), row_mid(2)), adds);       // a bus: nothing of its own
  EXPECT_EQ(right_click(x_at(5), row_mid(3) + 40), adds);  // below the tracks
  choose("Add bus");
  const auto added = a_.sent();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "track_add");
  EXPECT_EQ(added[0].args, (Json{{"kind", "bus"}}));
}

TEST_F(ContextMenus, ChoosingOpensTheEditorWithoutACommand) {
  right_click(x_at(2), row_mid(1));
  a_.app->panels.lower_tab = app::layout::LowerTab::mixer;
  choose("Open in editor");
  EXPECT_EQ(a_.app->panels.lower_tab, app::layout::LowerTab::editor);
  EXPECT_TRUE(a_.sent().empty());
}

}  // namespace

namespace {

// The key popup stays open while the tonic and the scale are picked; each click sends one
// project_set, the same name again included.
TEST(KeyPopupUi, ChipsAndRowsSendProjectSetAndKeepThePopupOpen) {
  test_app::HeadlessUi ui{1600, 900};
  test_app::RecordedApp a;
  bool open_now = true;
  auto frame = [&](const RawInput& in) {
    ui.frame(
        in,
        [&](const app::views::Area&) {
          if (open_now) ImGui::OpenPopup("key_popup");
          open_now = false;
          app::app::AppRequestSink requests(*a.app);
          app::menu::show_key_popup(requests, *a.app->project, "key_popup");
        },
        0.5);
  };
  frame({{mods(0), move(5, 5)}});
  frame({{move(6, 6)}});
  auto click = [&](const std::string& text) { click_entry(frame, text); };
  ASSERT_EQ(app::menu::last_drawn_menu().size(), 12u + 9u);
  // The chips stand four to a row.
  const std::vector<app::menu::DrawnEntry>& drawn = app::menu::last_drawn_menu();
  EXPECT_FLOAT_EQ(drawn[3].top, drawn[0].top);
  EXPECT_GT(drawn[3].left, drawn[2].left);
  EXPECT_FLOAT_EQ(drawn[4].left, drawn[0].left);
  EXPECT_GT(drawn[4].top, drawn[0].top);
  // Chips of 30 x 20 points, 3 points apart both ways.
  EXPECT_FLOAT_EQ(drawn[0].right - drawn[0].left, 30);
  EXPECT_FLOAT_EQ(drawn[0].bottom - drawn[0].top, 20);
  EXPECT_FLOAT_EQ(drawn[1].left - drawn[0].right, 3);
  EXPECT_FLOAT_EQ(drawn[4].top - drawn[0].bottom, 3);
  // The scales stand in a second column beside the chips, 8 points right of the grid, their
  // first row level with the first row of chips (a scale row's hit box reaches half the item
  // spacing beyond its text, so it starts 3 points nearer the grid).
  EXPECT_EQ(drawn[12].text, "major");
  EXPECT_NEAR(drawn[12].left - drawn[3].right, 8 - 3, 0.5f);
  EXPECT_NEAR(drawn[12].top, drawn[0].top, 2.5f);
  click("D#");
  click("dorian");
  click("C");  // already the key: sent again
  const auto sent = a.sent();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].args, (Json{{"key", "D#"}}));
  EXPECT_EQ(sent[1].args, (Json{{"scale", "dorian"}}));
  EXPECT_EQ(sent[2].args, (Json{{"key", "C"}}));
  for (const auto& s : sent) EXPECT_EQ(s.name, "project_set");
}

}  // namespace

namespace {

TEST_F(ContextMenus, MarkerFlagAndStripMenusSendTheirCommands) {
  a_.setup("marker_add", {{"name", "Verse"}, {"time", 2.0}});
  idle();
  const float strip = 30 + 9;  // the marker strip under the 30-point ruler
  EXPECT_EQ(right_click(x_at(2) + 8, strip),
            (std::vector<std::string>{"Rename", "Loop this section", "Delete marker"}));
  choose("Loop this section");  // the last marker: its section runs to the end of the clip at 3 s
  auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "transport_set");
  EXPECT_EQ(sent[0].args, (Json{{"loop_start", 2.0}, {"loop_end", 3.0}, {"loop_enabled", true}}));

  EXPECT_EQ(right_click(x_at(6), strip),
            (std::vector<std::string>{"Add marker at 4.1.1", "Find sections from the arrangement",
                                      "Remove all markers"}));
  choose("Add marker at 4.1.1");
  sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "marker_add");
  EXPECT_EQ(sent[0].args, (Json{{"name", "Section 2"}, {"time", 6.0}}));
  ASSERT_TRUE(a_.apply(sent));
  EXPECT_EQ(a_.app->project->markers.size(), 2u);
}

}  // namespace

namespace {

TEST_F(ContextMenus, TempoLaneMenuAddsAPointAtThePointersTempo) {
  a_.app->shared_views.arrange.tempo_lane_mode = 1;  // the lane above the tracks: 30 … 84
  idle();
  const auto scale = app::tempo_ui::tempo_scale({{0, 120, false}}, 30, 84);
  const float x = x_at(5.0), y = std::round(scale.y(130));  // beat 10: bar 3
  EXPECT_EQ(right_click(x, y), (std::vector<std::string>{"Add tempo point  (130.0 bpm)"}));
  choose("Add tempo point  (130.0 bpm)");
  ASSERT_TRUE(a_.settle([&] { return a_.app->project->tempo.points.size() == 2; }));
  EXPECT_DOUBLE_EQ(a_.app->project->tempo.points[1].beat, 10);
  EXPECT_DOUBLE_EQ(a_.app->project->tempo.points[1].bpm, 130);
  // On the new point: hold or glide are not offered on the last point, delete is.
  const auto points = app::tempo_ui::tempo_scale(a_.app->project->tempo.points, 30, 84);
  EXPECT_EQ(right_click(x, std::round(points.y(130))), (std::vector<std::string>{"Delete point"}));
}

}  // namespace

namespace {

TEST_F(ContextMenus, ImportAudioHereHandsTheChosenFilesOnAndACancelChangesNothing) {
  const app::menu::Menu menu = app::menu::arrange_context_menu(
      *a_.app->project, ::tempo::map_of(*a_.app->project), {std::nullopt, audio_, 2.5});
  const app::menu::MenuEntry* import = app::menu::find_entry(menu, "Import audio here\u2026");
  ASSERT_NE(import, nullptr);
  app::menu::perform(*a_.app, import->action, [] { return std::vector<std::string>{}; });
  EXPECT_TRUE(a_.sent().empty());
  // A file that is not audio is refused in the status line; nothing is sent.
  app::menu::perform(*a_.app, import->action, [] { return std::vector<std::string>{"/tmp/notes.txt"}; });
  EXPECT_TRUE(a_.sent().empty());
  ASSERT_TRUE(a_.app->status.has_value());
  EXPECT_TRUE(a_.app->status->error);
  EXPECT_EQ(a_.app->status->text, "Not an audio file: /tmp/notes.txt");
}

}  // namespace

namespace {

TEST_F(ContextMenus, AutomationMenuModeChipsQueueTheMode) {
  // The master's automation button at the left of the marker strip (30 … 48).
  frame({{move(281, 39), down(281, 39)}});
  frame({{up(281, 39)}});
  frame({{move(282, 40)}});
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  const std::vector<std::string> chips = {"Read", "Touch", "Latch", "Write"};
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 4), chips);
  choose("Write");
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "automation_mode");
  EXPECT_EQ(sent[0].args, (Json{{"target", "master"}, {"mode", "write"}}));
}

TEST_F(ContextMenus, AutomationMenuListsTheMastersParametersAndShowsALane) {
  frame({{move(281, 39), down(281, 39)}});
  frame({{up(281, 39)}});
  frame({{move(282, 40)}});
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), "Read");  // the caption above the chips is not a row
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Show automated lanes"), rows.end());
  EXPECT_EQ(std::find(rows.begin(), rows.end(), "Hide all lanes"), rows.end());  // no lane is shown
  EXPECT_EQ(rows.back(), "Automation moves with clips");
  const std::vector<automation::ParamDesc> params = app::menu::automation_params(
      app::app::snapshot_of(*a_.app), app::app::AppEngineReads(*a_.app), "master");
  ASSERT_FALSE(params.empty());
  choose(params.front().name);
  const auto sent = a_.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "automation_lane");
  Json want = app::automation_ui::lane_target("master", params.front().key);
  want["shown"] = true;
  EXPECT_EQ(sent[0].args, want);
}

}  // namespace
