#include "app/app/menu_items.h"

#include <cstdlib>

#include "app/app/app.h"
#include "app/app/clipboard.h"
#include "app/app/projects/project_actions.h"
#include "app/kit/app/consent.h"
#include "engine/platform/launch.h"

namespace app::app {

std::string website_address() {
  const char* set = std::getenv("TEMBRIX_WEBSITE_URL");
  return set != nullptr && *set != '\0' ? std::string(set) : std::string("https://tembrix.app/");
}

void run_menu_item(App& app, std::string_view id) {
  if (id == "cut") {
    cut_selection(app);
  } else if (id == "copy") {
    copy_selection(app);
  } else if (id == "paste") {
    paste_clipboard(app);
  } else if (id == "privacy") {
    request_privacy();
  } else if (id == "assistant") {
    app.panels.assistant_open = !app.panels.assistant_open;
  } else if (id == "website") {
    if (app.demo) return;  // outside effects are suppressed
    const std::string address = website_address();
    if (const util::Status opened = platform::open_web_address(address); !opened)
      app.show_status("Could not open " + address + " (" + opened.error() + ").", true);
    else
      app.show_status("Opened " + address + " in your browser.", false);
  } else if (const auto command = projects::app_command_for(id)) {
    projects::handle_app_command(app, *command);
  }
}

}  // namespace app::app
