/*
 * Holds default answers for `AppRequests` calls, mostly those whose types the header only
 * forward-declares, so their bodies need the full definitions included here. An implementation
 * that overrides none of them gets empty, refusing or do-nothing behaviour.
 */
#include "app/features/views/app_requests.h"

#include <nlohmann/json.hpp>

#include "app/features/assistant/assistant_view.h"
#include "app/kit/views/hint_strip.h"
#include "ui/projects_model/project_dialog.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::views {

// The status strip's.
app::HintStrip AppRequests::key_hints() const { return {}; }

// The usage-sharing notice's and the Privacy dialog's.
util::Status AppRequests::save_usage_sharing(bool, const std::optional<std::string>&) {
  // Fails rather than reporting success, so a caller can tell that the answer was not stored.
  return util::fail("no settings to save into");
}

// The assistant view (panels).
assistant::Services AppRequests::assistant_services() {
  assistant::Services none;
  // Both fields are set explicitly so that this default permits neither keychain reads nor sending
  // requests.
  none.keychain_allowed = false;
  none.offline = true;
  return none;
}

std::optional<nlohmann::json> AppRequests::poll_project_status(double interval) {
  (void)interval;
  return std::nullopt;
}

void AppRequests::audio_setup(std::string_view name, nlohmann::json args) { (void)name, (void)args; }

void AppRequests::run_project_job(std::string_view name, nlohmann::json args, std::string done_text) {
  (void)name, (void)args, (void)done_text;
}

// Snapping counts as on, with a default-constructed grid.
std::pair<bool, tempo_ui::Grid> AppRequests::arrangement_snap() const { return {true, tempo_ui::Grid{}}; }

// A fake without project dialogs closes any dialog.
std::optional<projects_ui::ProjectDialog> AppRequests::resolve_project_dialog(
    projects_ui::ProjectDialog dialog, const projects_ui::DialogInput& input) {
  (void)dialog, (void)input;
  return std::nullopt;
}

}  // namespace app::views
