#pragma once
// Screenshot runs: the throw-away fixture library is built before the first frame and the
// application is put into the screen the --select fixture asks for.

namespace app::app {

struct App;

// Main thread, once, from App::create in a screenshot run. Builds the fixture library (the
// engine then uses the fixture's settings, library and Trash), takes a fresh project snapshot
// and applies what the interface has of the fixture's screen: the projects home, and for the
// "beat" fixture the new drum track and its clip selected with "Your beat is ready: press
// Space to play it, click the grid to change it" (or "The beat could not be made: <error>").
void apply_fixture_library(App& app);

}  // namespace app::app
