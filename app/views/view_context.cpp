#include "app/views/view_context.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/hints.h"
#include "app/view_calc/ruler_grid.h"
#include "app/views/app_requests.h"
#include "app/views/engine_reads.h"
#include "engine/automation/param_desc.h"

namespace app::views {

std::optional<EngineReads::ParamList> EngineReads::automation_targets(std::string_view) const {
  return std::nullopt;
}

// The export dialog's.
nlohmann::json EngineReads::export_status() const { return nullptr; }

// MIDI learn's.
commands::CmdResult EngineReads::midi_learn_state() const { return util::fail("no engine"); }

// The status strip's.
app::HintStrip AppRequests::key_hints() const { return {}; }

// The usage-sharing notice's and the Privacy dialog's.
util::Status AppRequests::save_usage_sharing(bool, const std::optional<std::string>&) {
  return util::fail("no settings to save into");
}

void CommandSink::send_threaded_reporting(std::string_view name, nlohmann::json args,
                                          ReportingReply on_reply) {
  send_threaded(name, std::move(args),
                [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

void CommandSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send(name, std::move(args),
       [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

std::optional<nlohmann::json> AppRequests::poll_project_status(double interval) {
  (void)interval;
  return std::nullopt;
}

void AppRequests::run_project_job(std::string_view name, nlohmann::json args, std::string done_text) {
  (void)name, (void)args, (void)done_text;
}

std::pair<bool, tempo::Grid> AppRequests::arrangement_snap() const { return {true, tempo::Grid{}}; }

}  // namespace app::views
