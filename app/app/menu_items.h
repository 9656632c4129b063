#pragma once
// The menu bar's items by their ids ("new", "recent:3", "undo", "cut", "assistant", "website",
// …, or any id of the action table), carried out as application commands; the command palette
// and the files panel offer them by the same ids. Main thread.

#include <string>
#include <string_view>

namespace app::app {

struct App;

// Carries out the item; an id it does not know is ignored.
void run_menu_item(App& app, std::string_view id);

// The maker's web site: TEMBRIX_WEBSITE_URL when set, else https://tembrix.app/.
std::string website_address();

}  // namespace app::app
