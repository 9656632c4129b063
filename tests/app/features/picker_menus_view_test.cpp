// The device picker's popup, the add-track menu, the header's chain list and the editor tab
// drawn from a fake view io, without the application: what they draw comes from the snapshot
// and the requests, and what they do arrives as commands and requests.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/app/views/lower_tabs.h"
#include "app/features/editors/audio_editor.h"
#include "app/features/editors/piano_roll.h"
#include "app/features/editors/step_grid.h"
#include "app/features/editors/vocal_notes.h"
#include "app/features/menu/menu_draw.h"
#include "app/features/mixer/insert_drag.h"
#include "app/features/mixer/strip_menus.h"
#include "app/features/picker/picker_panel.h"
#include "app/features/ux/add_track_menu.h"
#include "app/features/views/shared_views.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "app/kit/layout/layout_rules.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/picker_model.h"
#include "ui/actions/selection.h"
#include "ui/actions/sound_entry.h"

namespace {

using Json = nlohmann::json;
using test_app::down;
using test_app::move;
using test_app::up;

// The application's side as these views see it: the sound list, the recent picks and the note
// selection it holds, and every request in order.
struct PickerMenusRequests final : test_app::QuietRequests {
  std::vector<std::string> asked;
  std::vector<app::sounds_ui::SoundEntry> sounds;
  std::vector<std::string> recent;
  std::vector<std::size_t> notes;
  bool focus = false;
  RequestingReply last_reply;
  void note(std::string s) { asked.push_back(std::move(s)); }
  void select_device(std::string_view t, std::string_view d) override {
    note("select_device " + std::string(t) + " " + std::string(d));
  }
  void run_action(std::string_view id) override { note("run_action " + std::string(id)); }
  void perform(const app::menu::MenuAction& a) override { note("perform " + a.name + " " + a.args); }
  const std::vector<app::sounds_ui::SoundEntry>* sound_list() const override { return &sounds; }
  const std::vector<std::string>& recent_picks() const override { return recent; }
  void note_recent_pick(const std::string& id) override { note("recent " + id); }
  void use_sound(const app::sounds_ui::SoundEntry& e, const std::optional<std::string>& track,
                 double start) override {
    note("use_sound " + e.id + " " + track.value_or("-") + " " + std::to_string(static_cast<int>(start)));
  }
  void open_sounds_browser() override { note("open_sounds_browser"); }
  std::vector<std::size_t>* selected_notes() override { return &notes; }
  bool* notes_focus() override { return &focus; }
  void send_requesting(std::string_view name, Json args, RequestingReply on_reply, bool threaded) override {
    note("send " + std::string(name) + " " + args.dump() + (threaded ? " threaded" : ""));
    last_reply = std::move(on_reply);
  }
};

class PickerMenusView : public ::testing::Test {
 protected:
  PickerMenusView() {
    model::Track keys;
    keys.id = "t1";
    keys.name = "Keys";
    keys.kind = model::TrackKind::instrument;
    model::Plugin eq;
    eq.id = "d1";
    eq.name = "EQ";
    eq.type = "eq";
    keys.chain.push_back(eq);
    model::Clip clip = model::Clip::midi("Verse", {}, 0, 4);
    clip.id = "c1";
    keys.clips.push_back(clip);
    project.tracks.push_back(keys);
    w.requests.sounds = {{"reverb", "Reverb", "effect"}, {"ext:vst3:big", "Big Hall", "effect", "", "VST3"}};
  }
  template <class Draw>
  void frame(const app::shell::RawInput& in, Draw draw) {
    ui.frame(
        in, [&](const app::views::Area& area) { draw(w.io, area); }, 0.2);
  }
  // A click at (x, y) well apart from the last.
  template <class Draw>
  void click(float x, float y, Draw draw) {
    frame({{move(x, y)}}, draw);
    frame({{down(x, y)}}, draw);
    frame({{up(x, y)}}, draw);
  }

  model::Project project;
  test_app::ViewWorldOf<PickerMenusRequests> w{project};
  test_app::HeadlessUi ui{1200, 800};
};

TEST_F(PickerMenusView, ThePickerChoosesFromTheListedSoundsThroughTheRequests) {
  std::optional<app::picker::PickerTarget> open;
  const auto draw = [&open](const app::views::ViewIo& v, const app::views::Area&) {
    app::picker::picker_popup(v, open, {0, 0, 1200, 800});
  };
  const auto opened = [&open](std::string query) {
    open = app::picker::PickerTarget{};
    open->target = "t1";
    open->effect = true;
    open->query = std::move(query);
    open->anchor = {100, 100, 200, 118};
  };
  // A built-in effect goes through the sound library's add; the pick is remembered.
  opened("Reverb");
  frame({}, draw);
  app::picker::picker_key(open, app::picker::PickerKey::enter);
  frame({}, draw);
  EXPECT_FALSE(open);
  EXPECT_EQ(w.requests.asked, (std::vector<std::string>{"recent reverb", "use_sound reverb t1 0"}));

  // A hosted plugin is added by one threaded command whose reply selects the new device.
  w.requests.asked.clear();
  opened("Big Hall");
  frame({}, draw);
  app::picker::picker_key(open, app::picker::PickerKey::enter);
  frame({}, draw);
  EXPECT_FALSE(open);
  ASSERT_EQ(w.requests.asked.size(), 2u);
  EXPECT_EQ(w.requests.asked[1], "send fx_add {\"target\":\"t1\",\"type\":\"vst3:big\"} threaded");
  ASSERT_TRUE(w.requests.last_reply);
  w.requests.last_reply(w.sink, w.requests, Json{{"id", "d7"}});
  EXPECT_EQ(w.requests.asked.back(), "select_device t1 d7");

  // Escape and a click outside the popup close it without a choice.
  w.requests.asked.clear();
  opened("");
  frame({}, draw);
  app::picker::picker_key(open, app::picker::PickerKey::close);
  EXPECT_FALSE(open);
  opened("");
  frame({}, draw);
  const std::array<float, 4> r = app::picker::popup_rect({0, 0, 1200, 800}, open->anchor);
  click(r[2] + 40, r[3] - 10, draw);
  EXPECT_FALSE(open);
  EXPECT_TRUE(w.requests.asked.empty());
}

TEST_F(PickerMenusView, TheAddTrackMenuRunsItsRowsAndOpensTheSoundBrowser) {
  ImVec2 top, bottom;
  float rows_right = 0;
  const auto draw = [&](const app::views::ViewIo& v, const app::views::Area&) {
    if (!ImGui::IsPopupOpen("add_track_test")) {
      ImGui::SetNextWindowPos(ImVec2(100, 100));
      ImGui::OpenPopup("add_track_test");
    }
    if (!ImGui::BeginPopup("add_track_test")) return;
    top = ImGui::GetCursorScreenPos();
    app::ux::add_track_menu(v);
    bottom = ImGui::GetCursorScreenPos();
    rows_right = ImGui::GetItemRectMax().x;
    ImGui::EndPopup();
  };
  frame({}, draw);
  frame({}, draw);
  // A row with three keys widens the menu past 300 points; the separator spans it like the rows.
  EXPECT_GT(rows_right - top.x, 300.0f);
  EXPECT_GT(test_app::painted(0x2c3035, rows_right - 0.01f, top.y, rows_right + 0.01f, bottom.y), 0u);
  click(top.x + 150, top.y + 20, draw);  // the first row: a new audio track
  frame({}, draw);
  frame({}, draw);
  click(top.x + 150, bottom.y - 24, draw);  // the last row
  EXPECT_EQ(w.requests.asked, (std::vector<std::string>{"run_action new_audio", "open_sounds_browser"}));
}

// Track t1's chain list in a popup at (100, 100), opened on the first frame.
void draw_chain_list(const app::views::ViewIo& v, const app::views::Area&) {
  if (!ImGui::IsPopupOpen("chain_test")) {
    ImGui::SetNextWindowPos(ImVec2(100, 100));
    ImGui::OpenPopup("chain_test");
  }
  if (!ImGui::BeginPopup("chain_test")) return;
  app::mixer::chain_popup_list(v, "t1");
  ImGui::EndPopup();
}

TEST_F(PickerMenusView, TheChainListDrawsTheInsertsFromTheSnapshotAndPerformsTheChoice) {
  const auto draw = draw_chain_list;
  frame({}, draw);
  frame({}, draw);
  std::vector<std::string> rows;
  for (const app::menu::DrawnEntry& e : app::menu::last_drawn_menu()) rows.push_back(e.text);
  EXPECT_EQ(rows, (std::vector<std::string>{"EQ", "Add an Effect\u2026", "Paste Insert"}));
  const app::menu::DrawnEntry add = app::menu::last_drawn_menu()[1];
  click((add.left + add.right) / 2, (add.top + add.bottom) / 2, draw);
  ASSERT_EQ(w.requests.asked.size(), 1u);
  EXPECT_TRUE(w.requests.asked[0].starts_with("perform ")) << w.requests.asked[0];
}

// An insert's menu drops below the row's more button, and opens at the pointer when the name is
// right-pressed.
TEST_F(PickerMenusView, TheInsertMenuOpensBelowItsButtonOrAtThePointer) {
  const auto draw = draw_chain_list;
  frame({}, draw);
  frame({}, draw);
  ASSERT_FALSE(app::menu::last_drawn_menu().empty());
  const app::menu::DrawnEntry row = app::menu::last_drawn_menu()[0];
  ASSERT_EQ(row.text, "EQ");
  const float mid = (row.top + row.bottom) / 2;
  // Where the menu over the chain list stands once it has appeared; none while it is shut.
  const auto menu_at = [&]() -> std::optional<ImVec2> {
    frame({}, draw);
    frame({}, draw);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size < 2 || g.OpenPopupStack.back().Window == nullptr) return std::nullopt;
    return g.OpenPopupStack.back().Window->Pos;
  };

  const float px = row.left + 60, py = mid;
  frame({{move(px, py)}}, draw);
  frame({{down(px, py, 1)}}, draw);
  frame({{up(px, py, 1)}}, draw);
  std::optional<ImVec2> at = menu_at();
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, px, 1.0f);
  EXPECT_NEAR(at->y, py, 1.0f);

  ImGui::ClosePopupToLevel(1, false);
  frame({}, draw);
  click(row.right - 11, mid, draw);
  at = menu_at();
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->x, row.right - 22, 1.0f);
  EXPECT_NEAR(at->y, row.bottom, 1.0f);
}

// The chain list's rows are 24 points tall and 1 point apart; the add-track menu's and the insert
// menu's rows are 1 point apart too (not at the style's item spacing).
TEST_F(PickerMenusView, TheChainListAndTheAddTrackMenuSetTheirRowSpacing) {
  model::Plugin comp;
  comp.id = "d2";
  comp.name = "Comp";
  comp.type = "compressor";
  project.tracks[0].chain.push_back(comp);
  const auto popup = [](const char* id, auto body) {
    return [id, body](const app::views::ViewIo& v, const app::views::Area&) {
      if (!ImGui::IsPopupOpen(id)) {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::OpenPopup(id);
      }
      if (!ImGui::BeginPopup(id)) return;
      body(v);
      ImGui::EndPopup();
    };
  };
  float list_top = 0;
  const auto chain = popup("chain_test", [&list_top](const app::views::ViewIo& v) {
    list_top = ImGui::GetCursorScreenPos().y;
    app::mixer::chain_popup_list(v, "t1");
  });
  frame({}, chain);
  frame({}, chain);
  const std::vector<app::menu::DrawnEntry>& rows = app::menu::last_drawn_menu();
  ASSERT_GE(rows.size(), 2u);
  // The caption "INSERTS  ·  <TRACK NAME>" takes the first 18 points.
  EXPECT_EQ(rows[0].top - list_top, 18.0f);
  EXPECT_EQ(rows[0].text, "EQ");
  EXPECT_EQ(rows[1].text, "Comp");
  EXPECT_EQ(rows[1].top - rows[0].top, 25.0f);

  std::vector<float> tops;
  const auto add_track = popup("add_track_test", [&tops](const app::views::ViewIo& v) {
    const float before = ImGui::GetCursorScreenPos().y;
    app::ux::add_track_menu(v);
    tops.push_back(ImGui::GetCursorScreenPos().y - before);
  });
  frame({}, add_track);
  frame({}, add_track);
  // Five rows, the separator (7 tall) and two rows, each 40 tall and 1 point apart.
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(tops.back(), 7 * (40.0f + 1) + 7);

  float menu_top = 0;
  const auto inserts = popup("insert_test", [&](const app::views::ViewIo& v) {
    menu_top = ImGui::GetCursorScreenPos().y;
    app::track_inserts::insert_menu_popup(v, "t1", project.tracks[0].chain[0], 0, 2, {0, 0, 40, 20});
  });
  frame({}, inserts);
  frame({}, inserts);
  const std::vector<app::menu::DrawnEntry>& items = app::menu::last_drawn_menu();
  ASSERT_GE(items.size(), 3u);
  // The caption takes the first 18 points; then rows 26 tall (no detail line), 1 point apart.
  EXPECT_EQ(items[0].text, "Open in a Window");
  EXPECT_EQ(items[0].top - menu_top, 18.0f);
  EXPECT_EQ(items[1].text, "Replace\u2026");
  EXPECT_EQ(items[1].top - items[0].top, 27.0f);
  EXPECT_EQ(items[2].text, "Bypass");
  EXPECT_EQ(items[2].top - items[1].top, 27.0f);
}

TEST_F(PickerMenusView, TheEditorTabMarksTheNoteFocusAndSwitchesToTheStepsInItsRecord) {
  app::views::EditorShared st;
  app::editors::PianoRollView roll;
  app::editors::StepGridState steps;
  app::editors::VocalNotesState vocal;
  app::editors::AudioEditorState audio;
  const auto draw = [&](const app::views::ViewIo& v, const app::views::Area& area) {
    app::views::editor_tab(v, st, {roll, steps, vocal, audio}, {{0, 0, 1200, 400}, area.clip, area.painter});
  };
  w.selection.selected_clip = "c1";
  w.selection.selected_track = "t1";
  frame({}, draw);
  // The switch's "Steps" half, 170..8 points in from the right edge, 4 points down.
  click(1200 - 170 + 30, 14, draw);
  EXPECT_TRUE(w.requests.focus);
  EXPECT_TRUE(st.melodic_in_step_grid);
  EXPECT_EQ(app::views::clip_editor(project, w.selection, st, false), app::views::ClipEditor::step_grid);
  // A click outside the editor leaves the focus to whoever takes it (the clip lanes do, see
  // Arrangement.DoubleClickOnAClipOpensItsEditorWithTheKeyboard); a press inside gives it back.
  click(600, 600, draw);
  EXPECT_TRUE(w.requests.focus);
  w.requests.focus = false;
  click(600, 200, draw);
  EXPECT_TRUE(w.requests.focus);
}

}  // namespace
