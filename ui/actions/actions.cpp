/*
 * Looks up rows of the action table, spells their key chords for display, and matches the key
 * presses of a frame against them. The display functions start from find_action and use the first
 * binding of a row. For matching, shortcut_list flattens the table into pairs sorted by modifier
 * count, and match_shortcuts walks that list and takes presses out as bindings claim them, so the
 * sort order decides which binding wins.
 */
#include "ui/actions/actions.h"

#include <algorithm>

#include "ui/actions/action_table.h"
#include "ui/actions/key_codes.h"

namespace app::shortcuts {
namespace {

using namespace ::app::shell::key_codes;

std::string key_name(int k) {
  switch (k) {
    case k_space:
      return "Space";
    case k_comma:
      return ",";
    case k_period:
      return ".";
    case k_slash:
      return "/";
    case k_minus:
      return "\u2212";
    case k_equal:
      return "+";
    case k_delete:
    case k_backspace:
      return "Delete";
    case k_enter:
      return "Return";
    case k_escape:
      return "Esc";
    case k_tab:
      return "Tab";
    case k_right:
      return "\u2192";
    case k_left:
      return "\u2190";
    case k_down:
      return "\u2193";
    case k_up:
      return "\u2191";
    case k_home:
      return "Home";
    case k_end:
      return "End";
    default:
      // k_f1 itself gives "F1" and k_f1 + 24 gives "F25"; other codes fall through to the
      // character whose ASCII value they are, so 65 gives "A".
      if (k >= k_f1 && k < k_f1 + 25) return "F" + std::to_string(k - k_f1 + 1);
      return std::string(1, static_cast<char>(k));
  }
}

// Keys a focused text field keeps even with Ctrl: arrows, Backspace, minus, equals, 0, A C E V X Z.
bool text_field_key(int key) {
  static constexpr int keys[] = {k_down, k_left, k_right, k_up, k_backspace, k_minus, k_equal,
                                 '0',    'A',    'C',     'E',  'V',         'X',     'Z'};
  return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// Shift and Alt are tested one way: the binding's must be held, extra ones are let through.
// Ctrl+Shift+Z therefore also matches a Ctrl+Z binding, and the list order has to offer the
// heavier one first.
bool chord_matches(const KeyBinding& b, const KeyPress& p) {
  if (p.key != b.key) return false;
  if (b.shift && !p.shift) return false;
  if (b.alt && !p.alt) return false;
  if (b.command) return p.ctrl;
  return !p.ctrl && !p.super;
}

}  // namespace

std::span<const Action> actions() { return action_rows(); }

const Action* find_action(std::string_view id) {
  for (const Action& a : action_rows())
    if (a.id.size() == id.size() && a.id == id) return &a;
  return nullptr;
}

std::vector<std::string> binding_parts(const KeyBinding& b) {
  std::vector<std::string> parts;
  if (b.command) parts.emplace_back(modifier_name(Modifier::command));
  if (b.alt) parts.emplace_back(modifier_name(Modifier::option));
  if (b.shift && b.key == k_slash) {
    parts.emplace_back("?");
    return parts;
  }
  if (b.shift) parts.emplace_back("Shift");
  parts.push_back(key_name(b.key));
  return parts;
}

std::string_view modifier_name(Modifier m) noexcept { return m == Modifier::command ? "Ctrl" : "Alt"; }

std::string binding_text(const KeyBinding& b) {
  std::string t;
  for (const std::string& p : binding_parts(b)) t += (t.empty() ? "" : "+") + p;
  return t;
}

std::string shortcut_text(std::string_view id) {
  const Action* a = find_action(id);
  return a != nullptr && !a->keys.empty() ? binding_text(a->keys.front()) : std::string();
}

std::vector<std::string> shortcut_keys(std::string_view id) {
  const Action* a = find_action(id);
  return a != nullptr && !a->keys.empty() ? binding_parts(a->keys.front()) : std::vector<std::string>();
}

std::string key_hint(std::string_view id) {
  const Action* a = find_action(id);
  if (a == nullptr || a->keys.empty()) return {};
  const KeyBinding& b = a->keys.front();
  std::string hint;
  if (b.shift && b.key != k_slash) hint += "Shift-";  // Shift-/ reads "?"
  if (b.alt) hint += std::string(modifier_name(Modifier::option)) + "-";
  if (b.command) hint += std::string(modifier_name(Modifier::command)) + "-";
  // binding_parts puts the key last and never returns an empty list, so back() is the key cap. The
  // modifiers run Shift, Alt, Ctrl here, the reverse of the caps.
  return hint + binding_parts(b).back();
}

std::string with_key(std::string_view text, std::string_view id) {
  const std::string hint = key_hint(id);
  return hint.empty() ? std::string(text) : std::string(text) + " (" + hint + ")";
}

std::vector<ShortcutPair> shortcut_list() {
  std::vector<ShortcutPair> pairs;
  for (const Action& a : action_rows())
    if (a.window_keys)
      for (const KeyBinding& b : a.keys) pairs.push_back({&a, b});
  // Stability keeps table order among bindings of equal weight, which settles ties in
  // match_shortcuts.
  std::stable_sort(pairs.begin(), pairs.end(), [](const ShortcutPair& x, const ShortcutPair& y) {
    return x.binding.weight() > y.binding.weight();
  });
  return pairs;
}

std::vector<std::string_view> match_shortcuts(std::vector<KeyPress>& presses,
                                              const std::vector<ShortcutPair>& list, bool text_has_focus,
                                              bool pointer_over_sounds_panel) {
  std::vector<std::string_view> ids;
  for (const ShortcutPair& p : list) {
    const KeyBinding& b = p.binding;
    const std::string_view id = p.action->id;
    // A binding skipped here or below leaves its presses in the vector for later bindings and for
    // the caller.
    if (text_has_focus && (!b.command || text_field_key(b.key))) continue;
    if (id == "shortcuts") continue;
    if (pointer_over_sounds_panel && (id == "track_up" || id == "track_down")) continue;
    const auto taken = std::remove_if(presses.begin(), presses.end(),
                                      [&](const KeyPress& k) { return chord_matches(b, k); });
    if (taken == presses.end()) continue;
    // Takes out all matching presses at once. Ctrl+Shift+Z is gone before a Ctrl+Z binding is
    // tried, and three repeats of one chord add a single id.
    presses.erase(taken, presses.end());
    ids.push_back(id);
  }
  return ids;
}

}  // namespace app::shortcuts
