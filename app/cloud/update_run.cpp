/*
 * Connects the update library to the application. start_updates creates the update state from the
 * stored preferences, and updates_frame then polls it every frame. Both hand on what comes back in
 * the same way: facts go to analytics, changed preferences to the settings and texts to the status
 * line. Worker threads reach the window only through the callback of repaint_of.
 */
#include "app/cloud/update_run.h"

#include <cstdio>
#include <memory>

#include "app/app/app.h"
#include "app/shell/shell.h"
#include "engine/analytics/event.h"
#include "engine/analytics/queue.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/update/state.h"
#include "engine/usage/usage_state.h"

namespace app::cloud {
namespace {

namespace tu = tembrix_update;

// The lambda edits just the extra part of the settings, so the other settings stay as they are. A
// failure is printed and not returned, so callers carry on.
void save_prefs(app::App& app, const tu::Prefs& prefs) {
  const util::Status saved = library::change_settings(
      *app.host, [&prefs](library::Settings& s) { tu::save_update_settings(s.extra, prefs); });
  if (!saved) std::fprintf(stderr, "tembrix: update settings: %s\n", saved.error().c_str());
}

// The update road's usage facts as the analytics events of the same names.
void record_facts(const std::vector<tu::UpdateFact>& facts) {
  namespace ta = tembrix_analytics;
  for (const tu::UpdateFact& f : facts) {
    switch (f.kind) {
      case tu::UpdateFact::Kind::Available:
        usage::track_update_event(
            ta::update_kind::Available{ta::VersionTag::make(f.from), ta::VersionTag::make(f.to)});
        break;
      case tu::UpdateFact::Kind::Clicked:
        usage::track_update_event(ta::update_kind::Clicked{});
        break;
      case tu::UpdateFact::Kind::Skipped:
        usage::track_update_event(ta::update_kind::Skipped{});
        break;
      case tu::UpdateFact::Kind::Installed:
        usage::track_update_event(
            ta::update_kind::Installed{ta::VersionTag::make(f.from), ta::VersionTag::make(f.to)});
        break;
      case tu::UpdateFact::Kind::Failed:
        // The cast goes by number, so the values of f.stage must stay in step with those of
        // UpdateStage.
        usage::track_update_event(ta::update_kind::Failed{static_cast<ta::UpdateStage>(f.stage)});
        break;
    }
  }
}

// Wakes the frame loop when a worker has news.
tu::Repaint repaint_of(app::App& app) {
  // The callback may outlive the window. A weak pointer does not keep the context alive, and once
  // the context is gone the call does nothing.
  std::weak_ptr<shell::Context> ui = app.ui;
  return [ui] {
    if (auto context = ui.lock()) context->request_repaint();
  };
}

}  // namespace

void start_updates(app::App& app, bool test_run) {
  const tu::Prefs prefs = test_run ? tu::Prefs{} : tu::load_prefs(library::settings(*app.host).extra);
  const tu::UpdateStartup start =
      tu::create_update_state(prefs, test_run, tembrix_analytics::build_version());
  // The state exists by now, also in a test run, but such a run leaves before it records, saves or
  // shows anything and before the timed repaint is asked for.
  if (test_run) return;
  record_facts(start.facts);
  if (start.save) save_prefs(app, *start.save);
  if (start.line) app.show_status(start.line->text, start.line->error);
  // The first automatic check falls due 6 s after start, also in a window left idle.
  app.ui->request_repaint_after(6.5);
}

void updates_frame(app::App& app) {
  const tu::UpdateFrame frame =
      tu::update_frame(app.frame_time, tembrix_analytics::build_version(), repaint_of(app));
  record_facts(frame.facts);
  for (const tu::StatusLine& line : frame.lines) app.show_status(line.text, line.error);
  // Set only when the preferences changed, so the settings are not written every frame.
  if (frame.save) save_prefs(app, *frame.save);
}

void check_updates_now(app::App& app) {
  // No line means there is nothing to say yet; what the worker finds arrives later through
  // updates_frame.
  if (const std::optional<tu::StatusLine> line = tu::check_now(repaint_of(app)))
    app.show_status(line->text, line->error);
}

}  // namespace app::cloud
