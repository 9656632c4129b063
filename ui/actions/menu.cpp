/*
 * Builds the application menu as a tree of items and turns item ids back into commands. Fixed rows
 * are written out here and the rest come from the action table by category. After the build, the
 * recent list and the saved state are changed in place through find_item, so ids are what ties the
 * tree, its updates and command_of together.
 */
#include "ui/actions/menu.h"

#include <array>

#include "ui/actions/actions.h"
#include "ui/actions/key_codes.h"

namespace app::menu {
namespace {

Item item(std::string text, std::string id, std::string acc = {}) {
  return {Item::Kind::normal, std::move(text), std::move(id), std::move(acc), true, {}};
}
// Separators and system rows carry an empty id, so they give command_of nothing to act on.
Item sep() { return {Item::Kind::system, "", "", "", true, {}}; }
Item sys(std::string text) { return {Item::Kind::system, std::move(text), "", "", true, {}}; }
Item sub(std::string text, std::string id, std::vector<Item> children) {
  return {Item::Kind::submenu, std::move(text), std::move(id), "", true, std::move(children)};
}

// Accelerators exist only for Ctrl chords on the keys a menu can show: the arrows up and down,
// Backspace, comma, minus, equals, 1 to 4 and a few letters.
std::string accelerator_of(std::string_view action) {
  using namespace shell::key_codes;
  // Only the first binding is considered. An unknown id, an action without keys or a first binding
  // without the command modifier gives an empty text, which the item then stores as no
  // accelerator.
  const shortcuts::Action* a = shortcuts::find_action(action);
  if (a == nullptr || a->keys.empty() || !a->keys.front().command) return {};
  const int k = a->keys.front().key;
  static constexpr std::string_view k_letters = "ABDEFKLNOQRSTWZ";
  // The range test on A to Z comes before the cast to char, so codes above the ASCII range, such
  // as those of the arrows, never reach the letter search.
  const bool shown = k == k_down || k == k_up || k == k_backspace || k == k_comma || k == k_minus ||
                     k == k_equal || (k >= '1' && k <= '4') ||
                     (k >= 'A' && k <= 'Z' && k_letters.find(static_cast<char>(k)) != std::string_view::npos);
  return shown ? shortcuts::binding_text(a->keys.front()) : std::string();
}

// Appends the actions of one category in table order. A leading "-" in an action's menu field asks
// for a separator before it: "-Edit" adds a separator and then the row to "Edit".
void append_category_items(std::vector<Item>& out, std::string_view category) {
  for (const shortcuts::Action& a : shortcuts::actions()) {
    std::string_view m = a.menu;
    const bool separator = !m.empty() && m.front() == '-';
    if (separator) m.remove_prefix(1);
    if (m != category) continue;
    if (separator) out.push_back(sep());
    std::string acc = accelerator_of(a.id);
    // A key the menu cannot show as an accelerator is named after the label instead.
    std::string label(a.title);
    // Four spaces set the key apart from the title. The row then has an empty accelerator, so the
    // key appears in one place only.
    if (acc.empty() && !a.keys.empty()) label += "    " + shortcuts::binding_text(a.keys.front());
    out.push_back(item(std::move(label), std::string(a.id), std::move(acc)));
  }
}

// command_of tests these words first, so an id listed here becomes a fixed command even if the
// action table also has it. Keep the array size equal to the number of words: a spare slot would
// hold an empty view and make an empty id match.
constexpr std::array<std::string_view, 27> k_fixed = {
    "new",      "open",    "clear_recent", "save",      "save_as", "save_copy",  "save_template",
    "projects", "files",   "export",       "reveal",    "collect", "cleanup",    "close",
    "undo",     "redo",    "cut",          "copy",      "paste",   "select_all", "assistant",
    "audio",    "library", "privacy",      "shortcuts", "website", "quit"};

// Each level indents by two spaces, so an item directly inside a top menu, at depth 2, starts
// after four. Submenus recurse one level deeper; a system item without text prints as a dash.
void dump_menu_items(const Item& it, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  switch (it.kind) {
    case Item::Kind::normal:
      // The text alone: accelerators belong to the menus that show them, not to the dump.
      out += indent + it.text + (it.enabled ? "" : " (disabled)") + "\n";
      break;
    case Item::Kind::submenu:
      out += indent + it.text + " \u25b8\n";
      for (const Item& c : it.children) dump_menu_items(c, depth + 1, out);
      break;
    case Item::Kind::system:
      out += indent + (it.text.empty() ? "\u2014" : it.text) + "\n";
      break;
  }
}

// Depth-first search that tests an item before its children, so the first of two equal ids in menu
// order wins. The pointer leads into the tree's own vectors and is lost when the list holding it
// is refilled or grows.
Item* find_in(std::vector<Item>& items, std::string_view id) {
  for (Item& i : items) {
    if (i.id == id) return &i;
    if (Item* f = find_in(i.children, id)) return f;
  }
  return nullptr;
}

}  // namespace

MenuBar build_menu_bar() {
  MenuBar bar;
  bar.menus.push_back(sub(
      "Tembrix", "app",
      {sys("About Tembrix"), item("Check for Updates\u2026", "check_updates"), sep(),
       item("Library and Autosave\u2026", "library", accelerator_of("library")),
       item("Privacy\u2026", "privacy"), sep(), sys("Services"), sep(), sys("Hide Tembrix"),
       sys("Hide Others"), sys("Show All"), sep(), item("Quit Tembrix", "quit", accelerator_of("quit"))}));
  bar.menus.push_back(sub("File", "file",
                          {item("New Project\u2026", "new", accelerator_of("new")),
                           item("Open\u2026", "open", accelerator_of("open")),
                           sub("Open Recent", "recent", {}),
                           sep(),
                           item("Save", "save", accelerator_of("save")),
                           item("Save As\u2026", "save_as", accelerator_of("save_as")),
                           item("Save a Copy\u2026", "save_copy"),
                           item("Save as Template\u2026", "save_template"),
                           sep(),
                           item("Projects\u2026", "projects", accelerator_of("projects")),
                           item("Show Project Folder", "reveal", accelerator_of("reveal")),
                           item("Collect Files\u2026", "collect"),
                           item("Clean Up Unused Audio\u2026", "cleanup"),
                           sep(),
                           item("Export\u2026", "export", accelerator_of("export")),
                           item("Import Video\u2026", "video_import", accelerator_of("video_import")),
                           item("Export with Video\u2026", "video_export"),
                           sep(),
                           item("Back Up to Cloud", "cloud_backup"),
                           item("Share a Mix\u2026", "cloud_share"),
                           item("Tembrix Cloud\u2026", "cloud"),
                           sep(),
                           item("Close Project", "close", accelerator_of("close"))}));
  // Edit and View are assembled as local lists because their category rows are appended between or
  // after the fixed ones; the finished list is then moved into the bar.
  std::vector<Item> edit = {item("Undo", "undo", accelerator_of("undo")),
                            item("Redo", "redo", accelerator_of("redo")),
                            sep(),
                            item("Cut", "cut", "Ctrl+X"),
                            item("Copy", "copy", "Ctrl+C"),
                            item("Paste", "paste", "Ctrl+V"),
                            item("Select All", "select_all", "Ctrl+A")};
  append_category_items(edit, "Edit");
  bar.menus.push_back(sub("Edit", "edit", std::move(edit)));
  std::vector<Item> view = {item("Project Files", "files", accelerator_of("files")),
                            item("Assistant", "assistant", accelerator_of("assistant_toggle")),
                            item("Plugin Studio", "plugin_studio"), sep()};
  append_category_items(view, "View");
  view.push_back(item("Audio and MIDI Settings", "audio"));
  view.push_back(sep());
  view.push_back(sys("Full Screen"));
  bar.menus.push_back(sub("View", "view", std::move(view)));
  std::vector<Item> track, transport;
  append_category_items(track, "Track");
  append_category_items(transport, "Transport");
  bar.menus.push_back(sub("Track", "track", std::move(track)));
  bar.menus.push_back(sub("Transport", "transport", std::move(transport)));
  bar.menus.push_back(
      sub("Window", "window", {sys("Minimize"), sys("Zoom"), sep(), sys("Bring All to Front")}));
  bar.menus.push_back(
      sub("Help", "help",
          {item("Keyboard Shortcuts    ?", "shortcuts"), item("What's New", "whats_new"),
           item("Tembrix Website", "website"), sep(), item("Send Feedback\u2026", "feedback")}));
  // Both calls find their items by id, so they must follow the File menu. The new bar's signature
  // differs from that of an empty list, so this first call puts in the disabled "No Recent
  // Projects" row.
  open_recent_submenu(bar, {});
  set_project_saved(bar, false);
  return bar;
}

std::string dump(const MenuBar& bar) {
  std::string out = "menu bar:\n";
  for (const Item& m : bar.menus) dump_menu_items(m, 1, out);
  return out + "\n";
}

bool open_recent_submenu(MenuBar& bar, const std::vector<std::string>& entries) {
  std::string signature;
  // The names are joined with a control byte so that the lists "ab" and "a", "b" give different
  // signatures. The whole list is covered, including names past the twelve shown.
  for (std::size_t i = 0; i < entries.size(); ++i) signature += (i ? "\x01" : "") + entries[i];
  if (signature == bar.recent_signature) return false;
  bar.recent_signature = signature;
  Item* recent = find_item(bar, "recent");
  if (recent == nullptr) return false;
  recent->children.clear();
  // The id holds the position in the given list, not the name: the third entry is "recent:2",
  // which command_of turns back into index 2. Whoever resolves it needs the list in the same
  // order.
  for (std::size_t i = 0; i < entries.size() && i < 12; ++i)
    recent->children.push_back(item(entries[i], "recent:" + std::to_string(i)));
  if (entries.empty()) {
    Item none = item("No Recent Projects", "");
    none.enabled = false;
    recent->children.push_back(std::move(none));
  } else {
    recent->children.push_back(sep());
    recent->children.push_back(item("Clear Menu", "clear_recent"));
  }
  return true;
}

// These three items start disabled in a new bar; call this again whenever the project gains or
// loses its saved state.
void set_project_saved(MenuBar& bar, bool saved) {
  for (const char* id : {"reveal", "collect", "cleanup"})
    if (Item* i = find_item(bar, id)) i->enabled = saved;
}

Item* find_item(MenuBar& bar, std::string_view id) { return find_in(bar.menus, id); }

// Tries the fixed words, then the "recent:" form, then the action table; an id none of them knows
// gives no command.
std::optional<MenuCommand> command_of(std::string_view id) {
  for (std::string_view f : k_fixed)
    if (f == id) return MenuCommand{MenuCommand::Kind::fixed, std::string(id), 0};
  if (id.starts_with("recent:")) {
    std::string_view n = id.substr(7);
    if (!n.empty() && n.front() == '+') n.remove_prefix(1);
    // At most 18 digits are read, which keeps the value within a 64-bit size. One leading "+" is
    // dropped, so "recent:+3" gives 3, while "recent:" and "recent:3a" give none. The index is not
    // compared with the list's length here.
    if (n.empty() || n.size() > 18) return std::nullopt;
    std::size_t v = 0;
    for (char c : n) {
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return MenuCommand{MenuCommand::Kind::recent, "recent", v};
  }
  if (shortcuts::find_action(id) != nullptr)
    return MenuCommand{MenuCommand::Kind::action, std::string(id), 0};
  return std::nullopt;
}

}  // namespace app::menu
