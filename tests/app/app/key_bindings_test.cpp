// Every key binding of the action table pressed in the window, through the raw-input hook:
// each chord reaches its own action, the project actions included.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/app/keys.h"
#include "app/app/palette/palette_state.h"
#include "app/app/picker/picker_app.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/view_sink.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/assistant/assistant_view.h"
#include "app/kit/shell/shell.h"
#include "app/kit/views/view.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/actions.h"
#include "ui/actions/key_codes.h"

namespace {

// The project menu's actions, whose chords work over the palette and the device picker.
const std::vector<std::string_view> k_project_menu = {"projects", "export", "save_as", "files", "reveal",
                                                      "new",      "close",  "library", "save",  "open"};

using app::shell::RawEvent;

int mod_bits(const app::shortcuts::KeyBinding& b) {
  return (b.command ? app::shell::k_mod_command : 0) | (b.shift ? app::shell::k_mod_shift : 0) |
         (b.alt ? app::shell::k_mod_alt : 0);
}

// The actions a press of `b` gives in one frame; the key goes up the next.
std::vector<std::string_view> press(test_app::HeadlessUi& ui, app::app::App& app,
                                    const app::shortcuts::KeyBinding& b) {
  std::vector<std::string_view> ran;
  ui.frame({{test_app::mods(mod_bits(b)), {RawEvent::Kind::key_down, 0, 0, b.key, 0}}},
           [&](const app::views::Area&) { ran = app::app::chord_actions(app); });
  ui.frame({{{RawEvent::Kind::key_up, 0, 0, b.key, 0}, test_app::mods(0)}}, [](const app::views::Area&) {});
  return ran;
}

TEST(WindowKeys, EveryBoundActionAnswersItsChord) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  std::size_t pressed = 0;
  for (const app::shortcuts::Action& action : app::shortcuts::actions())
    for (const app::shortcuts::KeyBinding& b : action.keys) {
      SCOPED_TRACE(std::string(action.id) + " " + app::shortcuts::binding_text(b));
      const std::vector<std::string_view> ran = press(ui, app, b);
      ++pressed;
      // The palette's chord opens it before the table is read, and the overlay's key is the
      // overlay's own (tap to keep it open).
      if (action.id == "palette") {
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(app::palette::state(app).open);
        app::palette::state(app).open = false;
      } else if (action.id == "shortcuts") {
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(app::shortcuts::overlay_state(app).open);
        app::shortcuts::overlay_state(app) = {};
      } else {
        EXPECT_EQ(ran, std::vector<std::string_view>{action.id});
      }
    }
  EXPECT_GT(pressed, 60u);
}

// Over the projects home only the project menu's chords work; the song's keys reach nothing.
TEST(WindowKeys, TheProjectsHomeTakesOnlyTheProjectMenusChords) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  app::projects_ui::home_state(app).show_home = true;
  const std::vector<std::string_view>& menu = k_project_menu;
  std::size_t taken = 0;
  for (const app::shortcuts::Action& action : app::shortcuts::actions())
    for (const app::shortcuts::KeyBinding& b : action.keys) {
      SCOPED_TRACE(std::string(action.id) + " " + app::shortcuts::binding_text(b));
      const std::vector<std::string_view> ran = press(ui, app, b);
      const bool own = std::find(menu.begin(), menu.end(), action.id) != menu.end();
      EXPECT_EQ(ran, own ? std::vector<std::string_view>{action.id} : std::vector<std::string_view>{});
      taken += own ? 1 : 0;
      EXPECT_FALSE(app::palette::state(app).open);
      EXPECT_FALSE(app::shortcuts::overlay_state(app).open);
    }
  EXPECT_EQ(taken, menu.size());
}

// The project menu's chords also work while the palette is open (it keeps its own keys): Cmd+S
// saves without closing the palette first.
TEST(WindowKeys, TheProjectMenusChordsWorkWithThePaletteOpen) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const std::vector<std::string_view>& menu = k_project_menu;
  for (std::string_view id : menu) {
    const app::shortcuts::Action* action = app::shortcuts::find_action(id);
    ASSERT_NE(action, nullptr) << id;
    ASSERT_FALSE(action->keys.empty()) << id;
    SCOPED_TRACE(std::string(id));
    app::palette::open_palette(app, "");
    EXPECT_EQ(press(ui, app, action->keys.front()), std::vector<std::string_view>{id});
    EXPECT_TRUE(app::palette::state(app).open);
  }
}

// The open palette's Down and Escape act only without a modifier held.
TEST(WindowKeys, ThePalettesListKeysTakeNoModifier) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  namespace kc = app::shell::key_codes;
  struct Case {
    app::shortcuts::KeyBinding key;
    std::size_t highlight;
    bool open;
  };
  const Case cases[] = {
      {{false, false, false, kc::k_down}, 1, true},   {{false, true, false, kc::k_down}, 0, true},
      {{true, false, false, kc::k_down}, 0, true},    {{false, false, true, kc::k_down}, 0, true},
      {{false, false, true, kc::k_escape}, 0, true},  {{false, true, false, kc::k_escape}, 0, true},
      {{false, false, false, kc::k_escape}, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(app::shortcuts::binding_text(c.key));
    app::palette::open_palette(app, "");
    press(ui, app, c.key);
    EXPECT_EQ(app::palette::state(app).highlight, c.highlight);
    EXPECT_EQ(app::palette::state(app).open, c.open);
  }
}

// While the device picker is open it keeps the arrows, Return and Escape, its search field the
// rest: only the project menu's chords and the palette's chord still work, no key of the song
// (a Ctrl chord such as duplicate included) and not the shortcuts overlay.
TEST(WindowKeys, TheOpenDevicePickerLeavesOnlyTheMenuAndPaletteChords) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const std::vector<std::string_view>& menu = k_project_menu;
  for (const app::shortcuts::Action& action : app::shortcuts::actions())
    for (const app::shortcuts::KeyBinding& b : action.keys) {
      SCOPED_TRACE(std::string(action.id) + " " + app::shortcuts::binding_text(b));
      app::picker::open_picker(app, app::picker::PickerMode::effect, "master", std::nullopt, {0, 0, 10, 10});
      ASSERT_TRUE(app::picker::picker_is_open(app));
      const std::vector<std::string_view> ran = press(ui, app, b);
      const bool own = std::find(menu.begin(), menu.end(), action.id) != menu.end();
      EXPECT_EQ(ran, own ? std::vector<std::string_view>{action.id} : std::vector<std::string_view>{});
      EXPECT_EQ(app::palette::state(app).open, action.id == "palette");
      EXPECT_FALSE(app::shortcuts::overlay_state(app).open);
      app::palette::state(app).open = false;
    }
}

// "/" with no assistant connected opens the panel with its sign-in field taking the keys, so
// the letters typed next are no shortcuts (C is the metronome's key).
TEST(WindowKeys, AskPutsTheCursorInTheAssistantsFieldAndLettersStayThere) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  const auto frame = [&](app::shell::RawInput in) {
    ui.frame(in, [&](const app::views::Area&) {
      app::app::keyboard_step(app);
      if (app.panels.assistant_open)
        app::views::child_area("asst", {1200, 0, 1600, 900}, [&](const app::views::Area& p) {
          app.view_table.at(app::views::Slot::assistant).draw(app::app::AppViewIo(app).io(), p);
        });
    });
  };
  const auto press = [&](int key) {
    frame({{{RawEvent::Kind::key_down, 0, 0, key, 0}}});
    frame({{{RawEvent::Kind::key_up, 0, 0, key, 0}}});
  };
  press(app::shell::key_codes::k_slash);
  frame({});
  EXPECT_TRUE(app.panels.assistant_open);
  for (int key : {'C', 'T', 'S'}) press(key);
  EXPECT_TRUE(ImGui::GetIO().WantTextInput);
  EXPECT_TRUE(a.sent().empty()) << "a letter reached a shortcut";
  EXPECT_FALSE(app.shared_views.arrange.cut_tool);
}

// "?" held is a peek: the overlay shows while the key is down and goes on release, and the
// key's repeats (Shift still held, so they also match the plain "/" of the assistant) fire
// nothing: the assistant stays closed and no key lands in its box.
TEST(WindowKeys, AHeldQuestionMarkPeeksAndItsRepeatsFireNothing) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  std::vector<std::string_view> ran;
  const auto frame = [&](app::shell::RawInput in) {
    app.frame_time += 1.0 / 60;
    ui.frame(in, [&](const app::views::Area&) {
      for (std::string_view id : app::app::chord_actions(app)) {
        ran.push_back(id);
        app::shortcuts::run_action(app, id);
      }
    });
  };
  app.panels.assistant_open = false;  // "/" (ask) would open it
  const int slash = app::shell::key_codes::k_slash;
  frame({{test_app::mods(app::shell::k_mod_shift), {RawEvent::Kind::key_down, 0, 0, slash, 0}}});
  EXPECT_TRUE(app::shortcuts::overlay_state(app).open);
  for (int i = 0; i < 72; ++i) frame({});  // 1.2 s: the key repeats many times
  EXPECT_TRUE(ImGui::GetIO().KeysDownDuration[slash] > 1.0f);
  EXPECT_TRUE(ran.empty()) << ran.front();
  EXPECT_TRUE(app::shortcuts::overlay_state(app).open);
  frame({{{RawEvent::Kind::key_up, 0, 0, slash, 0}, test_app::mods(0)}});
  EXPECT_FALSE(app::shortcuts::overlay_state(app).open);  // released after a hold: it was a peek
  EXPECT_FALSE(app.panels.assistant_open);
  EXPECT_TRUE(a.sent().empty());
}

}  // namespace
