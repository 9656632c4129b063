// Every key binding of the action table pressed in the window, through the raw-input hook:
// each chord reaches its own action, the project actions included.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/app/keys.h"
#include "app/palette/palette_state.h"
#include "app/shell/shell.h"
#include "app/shortcuts/overlay_window.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/actions.h"

namespace {

using app::shell::RawEvent;

int mod_bits(const app::shortcuts::KeyBinding& b) {
  return (b.command ? app::shell::k_mod_command : 0) | (b.shift ? app::shell::k_mod_shift : 0) |
         (b.alt ? app::shell::k_mod_alt : 0);
}

TEST(WindowKeys, EveryBoundActionAnswersItsChord) {
  test_app::HeadlessUi ui(1600, 900);
  test_app::RecordedApp a;
  app::app::App& app = *a.app;
  std::size_t pressed = 0;
  for (const app::shortcuts::Action& action : app::shortcuts::actions())
    for (const app::shortcuts::KeyBinding& b : action.bindings) {
      SCOPED_TRACE(std::string(action.id) + " " + app::shortcuts::binding_text(b));
      std::vector<std::string_view> ran;
      ui.frame({{test_app::mods(mod_bits(b)), {RawEvent::Kind::key_down, 0, 0, b.key, 0}}},
               [&](const app::views::Area&) { ran = app::app::chord_actions(app); });
      ui.frame({{{RawEvent::Kind::key_up, 0, 0, b.key, 0}, test_app::mods(0)}},
               [](const app::views::Area&) {});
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

}  // namespace
