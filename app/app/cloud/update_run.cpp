/*
 * Joins the update state to the application: preferences from the settings go in at start, and
 * what comes back (facts, status lines, preferences to keep) goes out to usage events, the status
 * line and the settings. start_updates makes the state, and updates_frame then applies the same
 * kinds of result frame by frame. Work that outlasts a call is given a repaint callback, so its
 * news does not wait for the next input.
 */
#include "app/app/cloud/update_run.h"

#include <cstdio>
#include <memory>

#include "app/app/app.h"
#include "app/kit/shell/shell.h"
#include "engine/analytics/event.h"
#include "engine/analytics/queue.h"
#include "engine/library/settings.h"
#include "engine/library/settings_store.h"
#include "engine/net/address.h"
#include "engine/platform/launch.h"
#include "engine/update/state.h"
#include "engine/usage/usage_state.h"

namespace app::cloud_ui {
namespace {

namespace tu = update;

}  // namespace

void open_update_page(const std::string& address) {
  // An empty answer counts as a test run here, so without a definite "not a test run" no browser
  // opens.
  if (tu::updates_test_run().value_or(true)) return;
  if (util::Status opened = platform::open_web_address(address); !opened)
    std::fprintf(stderr, "tembrix: update: %s\n", opened.error().c_str());
}

void record_update_facts(const std::vector<tu::UpdateFact>& facts) {
  namespace ta = analytics;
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
        // The stage crosses over by its number, so both stage enums must keep the same values in
        // the same order. A stage added to one alone would be reported wrongly.
        usage::track_update_event(ta::update_kind::Failed{static_cast<ta::UpdateStage>(f.stage)});
        break;
    }
  }
}

tu::Repaint update_repaint(app::App& app) {
  // The callback may outlive the window, so it holds the context weakly: it neither keeps the
  // context alive nor touches it once it is gone, when a call does nothing.
  std::weak_ptr<shell::Context> ui = app.ui;
  return [ui] {
    if (auto context = ui.lock()) context->request_repaint();
  };
}

void start_updates(app::App& app, bool test_run) {
  // A test run starts from default preferences, so the user's settings cannot change its outcome.
  const tu::Prefs prefs = test_run ? tu::Prefs{} : tu::load_prefs(library::settings(*app.host).extra);
  const tu::UpdateStartup start = tu::create_update_state(prefs, test_run, analytics::build_version());
  // The state exists by now, so test runs can still show it; recording, saving and fetching notes
  // are left out.
  if (test_run) return;
  record_update_facts(start.facts);
  if (start.save) save_update_prefs(app, *start.save);
  if (start.line) app.show_status(start.line->text, start.line->error);
  if (start.notes) tu::spawn_whats_new_notes(update_repaint(app), *start.notes);
  // The first automatic check falls due 6 s after start, also in a window left idle.
  app.ui->request_repaint_after(6.5);
}

void updates_frame(app::App& app) {
  const tu::UpdateFrame frame =
      tu::update_frame(app.frame_time, analytics::build_version(), update_repaint(app));
  // Facts, lines and preferences are applied here, in the caller's frame, because the status line
  // and the settings belong to the application.
  record_update_facts(frame.facts);
  for (const tu::StatusLine& line : frame.lines) app.show_status(line.text, line.error);
  if (frame.save) save_update_prefs(app, *frame.save);
}

void save_update_prefs(app::App& app, const tu::Prefs& prefs) {
  const util::Status saved = library::change_settings(
      *app.host, [&prefs](library::Settings& s) { tu::save_update_settings(s.extra, prefs); });
  if (!saved) std::fprintf(stderr, "tembrix: update settings: %s\n", saved.error().c_str());
}

std::string update_host() { return net::host_of(tu::UpdateEndpoint::defaults().download_prefix); }

std::string changelog_address() {
  const std::string prefix = tu::UpdateEndpoint::defaults().download_prefix;
  constexpr std::string_view k_download = "download/";  // the endpoint's own folder
  const std::string site =
      prefix.ends_with(k_download) ? prefix.substr(0, prefix.size() - k_download.size()) : prefix;
  return site + "changelog/";
}

void check_updates_now(app::App& app) {
  // A line returned at once is shown at once; otherwise nothing is shown here.
  if (const std::optional<tu::StatusLine> line = tu::check_now(update_repaint(app)))
    app.show_status(line->text, line->error);
}

}  // namespace app::cloud_ui
