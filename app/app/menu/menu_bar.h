#pragma once
// The window's menu bar model, kept among the view states: built on first use, its saved-project
// entry following the project, read by the command palette. Main thread.

#include "ui/actions/menu.h"

namespace app::app {
struct App;
}

namespace app::menu {

MenuBar& menu_bar(app::App& app);
const MenuBar& menu_bar(const app::App& app);

}  // namespace app::menu
