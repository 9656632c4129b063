#pragma once
// The self-update's share of the application's start and of every frame: the update state is
// made from the preferences in settings.json at start, and each frame applies what the check
// and download workers reported and starts the automatic check when it is due (6 s after
// start, then once a day). The network work runs on the workers' threads, never on the frame
// loop. Main thread.

namespace app::app {
struct App;
}

namespace app::cloud {

// At start; a test or capture run keeps the default preferences and checks nothing.
void start_updates(app::App& app, bool test_run);
// Once per frame.
void updates_frame(app::App& app);
// "Check for Updates…": a check now, its answer in the status line.
void check_updates_now(app::App& app);

}  // namespace app::cloud
