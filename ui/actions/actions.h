#pragma once
// The action table: every named user action with its id, title, group, key bindings,
// description, menu and icon. Shortcuts, the menu model, the command palette, the shortcuts
// overlay and tooltips all read this one table, so a row changed here changes every place.
//
// On this desktop the Command key of a chord is Ctrl and Option is Alt.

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

// A chord: Ctrl (the command modifier here), Shift, Alt, and the key as the window's key code
// (GLFW numbering: letters and digits are their upper-case ASCII codes).
struct KeyBinding {
  bool command = false;
  bool shift = false;
  bool alt = false;
  int key = 0;
  int weight() const noexcept { return int{command} + int{shift} + int{alt}; }
  bool operator==(const KeyBinding&) const = default;
};

struct Action {
  std::string_view id;
  std::string_view title;
  std::string_view group;        // Transport, Edit, Tracks, View, Video, Mix, Assistant, Help, Project
  std::vector<KeyBinding> keys;  // the first is the primary one
  std::string_view description;
  std::string_view menu;  // a menu name, "-" first for a separator before the row, or empty
  std::string_view icon;  // the icon's name beside the action in the palette
  // false: the keys reach the action only through a native menu's accelerators; this desktop
  // shows no menu bar, so every row's keys are matched in the window.
  bool window_keys = true;
};

// The table in its fixed row order.
std::span<const Action> actions();
const Action* find_action(std::string_view id);

// A modifier key by its name on this desktop: the command modifier is "Ctrl", Option "Alt".
// Every text that names a modifier or a chord takes it from here (or from `binding_text`).
enum class Modifier { command, option };
std::string_view modifier_name(Modifier m) noexcept;

// The caps of one binding in display order: "Ctrl", "Alt", "Shift", then the key ("?" for
// Shift-/ with no Shift cap; the = key shows "+", the minus key "−", Backspace "Delete").
std::vector<std::string> binding_parts(const KeyBinding& binding);
// The parts joined with "+": "Ctrl+Shift+Z", "Space", "?".
std::string binding_text(const KeyBinding& binding);
// The first binding of the action as text; empty when none or unknown.
std::string shortcut_text(std::string_view id);
// The caps of the action's first binding; empty when none or unknown.
std::vector<std::string> shortcut_keys(std::string_view id);
// The first binding of the action in this desktop's menu spelling, "Shift-Ctrl-D"; empty when
// none or unknown.
std::string key_hint(std::string_view id);
// A hover text that names the action's key: "Undo (Ctrl-Z)", read from the table so it never
// names another action's chord; the text alone when the action has no binding.
std::string with_key(std::string_view text, std::string_view id);

// One key press of this frame (auto-repeats included) with the modifiers held.
struct KeyPress {
  int key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

struct ShortcutPair {
  const Action* action;
  KeyBinding binding;
};
// Every (row, binding) of the rows matched in the window, in table and binding order, then
// stably sorted by the binding's modifier count, most first.
std::vector<ShortcutPair> shortcut_list();
// Consumes the presses that match bindings of `list` and returns the ids to run, in list
// order: once for each binding that took a press (repeats of one chord run it once, two
// chords of one action pressed together run it twice). A focused text field keeps keys without Ctrl and the
// text-editing Ctrl chords; the shortcuts overlay's key is left to the overlay; with the pointer over the
// open sound browser the arrows stay with its list. Extra Shift or Alt falls through to the binding without
// them; Ctrl (or Super) held never matches a binding without Ctrl.
std::vector<std::string_view> match_shortcuts(std::vector<KeyPress>& presses,
                                              const std::vector<ShortcutPair>& list, bool text_has_focus,
                                              bool pointer_over_sounds_panel);

// Runs an action by id; false (and nothing happens) when the id names no action. Main thread.
bool run_action(app::App& app, std::string_view id);

}  // namespace app::shortcuts
