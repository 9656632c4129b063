#pragma once
// The menu bar's items that are neither rows of the action table nor project commands, by
// their ids: the Edit menu's "cut", "copy" and "paste" (on the selected clips or notes; a text
// field handles its own keys), the View menu's "assistant" and the Help menu's "website"; the
// project commands ("new", "open", "recent:N", …) go on to the projects' handler. The command
// palette offers them by the same ids. Main thread.

#include <string>
#include <string_view>

namespace app::app {

struct App;

// Carries out the item; an id it does not know is ignored.
void run_menu_item(App& app, std::string_view id);

// The maker's web site: TEMBRIX_WEBSITE_URL when set, else https://tembrix.app/.
std::string website_address();

}  // namespace app::app
