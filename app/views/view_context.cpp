/*
 * Answers the views' questions and requests with fixed fallbacks: null JSON, an empty optional, a
 * failed result or a default-built value, without reading any state. The two CommandSink methods
 * do real work: each wraps the caller's reply in a lambda that also passes the sink, then hands
 * the name and arguments to the plain or the threaded send.
 */
#include "app/views/view_context.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/hints.h"
#include "app/assistant/assistant_view.h"
#include "app/views/app_requests.h"
#include "app/views/engine_reads.h"
#include "engine/automation/param_desc.h"
#include "ui/projects_model/project_dialog.h"
#include "ui/view_calc/ruler_grid.h"

namespace app::views {

std::optional<EngineReads::ParamList> EngineReads::automation_targets(std::string_view) const {
  // An empty optional rather than an empty list, so a caller can tell no answer from a list
  // without entries.
  return std::nullopt;
}

// The export dialog's.
nlohmann::json EngineReads::export_status() const { return nullptr; }

// MIDI learn's.
commands::CmdResult EngineReads::midi_learn_state() const { return util::fail("no engine"); }

// The presets panel's.
std::optional<nlohmann::json> EngineReads::preset_index_status() const { return std::nullopt; }
std::optional<nlohmann::json> EngineReads::preset_browse_status() const { return std::nullopt; }

// The status strip's.
app::HintStrip AppRequests::key_hints() const { return {}; }

// The usage-sharing notice's and the Privacy dialog's.
util::Status AppRequests::save_usage_sharing(bool, const std::optional<std::string>&) {
  // Fails instead of reporting success, so a caller that checks the status does not take the
  // choice as stored.
  return util::fail("no settings to save into");
}

void CommandSink::send_threaded_reporting(std::string_view name, nlohmann::json args,
                                          ReportingReply on_reply) {
  // The lambda holds a plain pointer to this sink, so the sink must still exist when the reply
  // runs.
  send_threaded(name, std::move(args),
                [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

void CommandSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send(name, std::move(args),
       [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

// The reference panel (panels).
nlohmann::json EngineReads::reference_monitor() const { return nullptr; }

// The assistant view (panels).
assistant_ui::Services AppRequests::assistant_services() {
  assistant_ui::Services none;
  // Only these two are set here; the rest stays as a default-built Services has it.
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

std::pair<bool, tempo::Grid> AppRequests::arrangement_snap() const { return {true, tempo::Grid{}}; }

// A fake without project dialogs closes any dialog.
std::optional<projects::ProjectDialog> AppRequests::resolve_project_dialog(
    projects::ProjectDialog dialog, const projects::DialogInput& input) {
  (void)dialog, (void)input;
  // The input goes unread, so the first call already closes the dialog.
  return std::nullopt;
}

}  // namespace app::views
