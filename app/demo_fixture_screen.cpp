#include "app/demo_fixture_screen.h"

#include <memory>

#include "app/app/app.h"
#include "app/demo/fixture_library.h"
#include "engine/engine/engine.h"

namespace app::app {

void apply_fixture_library(App& app) {
  const projects_fixture::FixtureScreen screen =
      projects_fixture::build_fixture_library(*app.engine, app.startup.select);
  app.project = std::make_shared<const model::Project>(app.engine->project());
  repair_selection(app.selection, *app.project);
  app.show_home = screen.show_home;
  // The audio help screens show the audio settings window.
  if (app.startup.select == "audio-help" || app.startup.select == "no-audio-settings") app.audio_open = true;
  if (screen.beat) {
    select_track(app.selection, screen.beat->track);
    if (screen.beat->clip) select_clip(app.selection, *app.project, *screen.beat->clip);
    app.show_status("Your beat is ready: press Space to play it, click the grid to change it", false);
  } else if (screen.beat_error) {
    app.show_status("The beat could not be made: " + *screen.beat_error, true);
  }
}

}  // namespace app::app
