#pragma once
// The action table: every window-wide action with its id, title, group, key bindings,
// description and menu category. A menu item, a shortcut and a palette entry of one id are the
// same action. Later views add their rows here and their behaviour to `run_action`.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app::app {
struct App;
}

namespace app::shortcuts {

// A chord: the command modifier (Ctrl on this desktop), Shift, Alt, and the key as the
// window's key code (GLFW numbering: letters and digits are their upper-case ASCII codes).
struct KeyBinding {
  bool command = false;
  bool shift = false;
  bool alt = false;
  int key = 0;
  int weight() const noexcept { return int{command} + int{shift} + int{alt}; }
};

struct Action {
  std::string_view id;
  std::string_view title;
  std::string_view group;
  std::vector<KeyBinding> bindings;
  std::string_view description;
  std::string_view menu;  // a menu name, "-" first for a separator before the row, or empty
};

// The table in its fixed row order.
std::span<const Action> actions();
const Action* find_action(std::string_view id);
// "Ctrl+Shift+Z", "Space", "?"...
std::string binding_text(const KeyBinding& binding);
// The first binding of the action as text; empty when none or unknown.
std::string shortcut_text(std::string_view id);

// Runs an action by id; unknown ids do nothing. Main thread.
void run_action(app::App& app, std::string_view id);

}  // namespace app::shortcuts
