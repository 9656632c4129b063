#pragma once
// The self-update's share of the application's start and of every frame: the update state is
// made from the preferences in settings.json at start, and each frame applies what the check
// and download workers reported and starts the automatic check when it is due (6 s after
// start, then once a day). The network work runs on the workers' threads, never on the frame
// loop. Main thread.

#include <string>
#include <vector>

#include "engine/update/state.h"

namespace app::app {
struct App;
}

namespace app::cloud_ui {

// At start; a test or capture run keeps the default preferences and checks nothing.
void start_updates(app::App& app, bool test_run);
// Once per frame.
void updates_frame(app::App& app);
// "Check for Updates…": a check now, its answer in the status line.
void check_updates_now(app::App& app);
// Writes the update preferences into settings.json (a failure is printed on standard error).
void save_update_prefs(app::App& app, const update::Prefs& prefs);
// The update host as the user reads it ("updates.tembrix.app").
std::string update_host();
// The site's page of every change: the update host's "/changelog/".
std::string changelog_address();
// Opens a page of the update site in the browser, except in test runs (a failure is printed
// on standard error).
void open_update_page(const std::string& address);
// The update road's usage facts as the analytics events of the same names.
void record_update_facts(const std::vector<update::UpdateFact>& facts);
// Wakes the frame loop when a worker has news.
update::Repaint update_repaint(app::App& app);

}  // namespace app::cloud_ui
