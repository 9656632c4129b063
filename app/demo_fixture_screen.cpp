/*
 * Puts the application into the screen that the selected fixture word names. The fixture library
 * is built first, then the project snapshot and the selection are brought in line with it, and
 * only then are dialogs opened and the beat selected. A word without a branch here changes nothing
 * beyond what the fixture library itself returned.
 */
#include "app/demo_fixture_screen.h"

#include <memory>

#include "app/app/app.h"
#include "app/app/consent.h"
#include "app/demo/fixture_library.h"
#include "app/feedback_ui/feedback.h"
#include "engine/engine/engine.h"
#include "engine/library/settings.h"
#include "engine/platform/folders.h"

namespace app::app {

void apply_fixture_library(App& app) {
  const projects_fixture::FixtureScreen screen =
      projects_fixture::build_fixture_library(*app.engine, app.startup.select);
  // Taken after the build, because the build may change the engine's project; everything below
  // works on this snapshot.
  app.project = std::make_shared<const model::Project>(app.engine->project());
  // The old selection may name tracks or clips that the new project lacks.
  repair_selection(app.selection, *app.project);
  app.show_home = screen.show_home;
  // The audio help screens show the audio settings window; the privacy and feedback screens
  // their dialogs.
  const std::string select = app.startup.select.value_or("");
  if (select == "audio-help" || select == "no-audio-settings") app.audio_open = true;
  if (select == "privacy-ask") {
    library::Settings none = library::Settings::defaults();
    load_consent(none, true);
  }
  if (select == "privacy" || select == "privacy-on") {
    library::Settings chosen = library::Settings::defaults();
    // Stores true for "privacy-on" and false for "privacy", in a local settings value that this
    // function does not save.
    chosen.extra["analytics"] = nlohmann::json{{"consent", select == "privacy-on"}};
    load_consent(chosen, false);
    request_privacy();
  }
  if (select.starts_with("feedback")) {
    feedback_ui::open_feedback();
    // The sent and failed screens get the text as well; just the two words tested here leave it
    // alone.
    if (select != "feedback-empty" && select != "feedback")
      feedback_ui::set_feedback_text("The loop button stays lit after I turn the loop off.");
    if (select == "feedback-sent")
      feedback_ui::show_feedback_result(
          {true,
           feedback_ui::kept_message(platform::settings_dir() / "feedback" / "feedback-1700000000.txt")});
    if (select == "feedback-failed")
      feedback_ui::show_feedback_result({false, "Your report could not be kept: the disk is full"});
  }
  if (screen.beat) {
    select_track(app.selection, screen.beat->track);
    // The clip is optional: without one, the track alone stays selected.
    if (screen.beat->clip) select_clip(app.selection, *app.project, *screen.beat->clip);
    app.show_status("Your beat is ready: press Space to play it, click the grid to change it", false);
  } else if (screen.beat_error) {
    app.show_status("The beat could not be made: " + *screen.beat_error, true);
  }
}

}  // namespace app::app
