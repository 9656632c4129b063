/*
 * Hands out the menu bar model from a record the app's view states hold, writable or read-only.
 */
#include "app/app/menu/menu_bar.h"

#include "app/app/app.h"

namespace app::menu {
namespace {

struct MenuBarRecord {
  MenuBar bar = build_menu_bar();
};

}  // namespace

MenuBar& menu_bar(app::App& app) { return app.view_states.of<MenuBarRecord>().bar; }
const MenuBar& menu_bar(const app::App& app) { return app.view_states.read<MenuBarRecord>().bar; }

}  // namespace app::menu
