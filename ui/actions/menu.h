#pragma once
// The application menu as a model. This desktop has no global menu bar, so the model is not
// shown; every item is reachable from the top bar or the command palette, TEMBRIX_MENU_DUMP
// prints it, and its item ids map to menu commands the same way keyboard chords do.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app::menu {

struct Item {
  enum class Kind { normal, submenu, system } kind = Kind::normal;
  std::string text;  // a separator is a system item without text
  std::string id;
  std::string accelerator;  // display text, empty when none
  bool enabled = true;
  std::vector<Item> children;
};

struct MenuBar {
  std::vector<Item> menus;
  std::string recent_signature = std::string(1, '\0');  // the first fill always runs
};

// The menu bar: "Tembrix", "File", "Edit", "View", "Track", "Transport", "Window", "Help", with
// the action table's rows in their categories.
MenuBar build_menu_bar();
// "menu bar:", every menu at depth 1 (two spaces per depth), then an empty line.
std::string dump(const MenuBar& bar);
// Refills "Open Recent" (at most 12 entries, then "Clear Menu"; "No Recent Projects" when
// empty); the same list twice changes nothing. Whether it refilled.
bool open_recent_submenu(MenuBar& bar, const std::vector<std::string>& entries);
// Enables the items that need a saved project.
void set_project_saved(MenuBar& bar, bool saved);
Item* find_item(MenuBar& bar, std::string_view id);

// A chosen item as a command: a fixed word, "recent" with its index, or an action id.
struct MenuCommand {
  enum class Kind { fixed, recent, action } kind = Kind::fixed;
  std::string word;  // the fixed word or the action id
  std::size_t index = 0;
  bool operator==(const MenuCommand&) const = default;
};
std::optional<MenuCommand> command_of(std::string_view id);

}  // namespace app::menu
