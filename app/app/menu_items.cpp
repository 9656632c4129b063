/*
 * Turns an item id into an application command and hands it on, and picks the web site's address,
 * where an empty variable counts as unset.
 */
#include "app/app/menu_items.h"

#include <cstdlib>

#include "app/app/projects/project_actions.h"

namespace app::app {

std::string website_address() {
  const char* set = std::getenv("TEMBRIX_WEBSITE_URL");
  return set != nullptr && *set != '\0' ? std::string(set) : std::string("https://tembrix.app/");
}

void run_menu_item(App& app, std::string_view id) {
  if (const auto command = projects_ui::app_command_for(id)) projects_ui::handle_app_command(app, *command);
}

}  // namespace app::app
