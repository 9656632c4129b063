/*
 * Gives the engine reads default answers meaning "nothing there" (an empty optional, a null JSON
 * value or a failed result), and builds the reporting sends on the plain ones.
 */
#include "app/kit/views/view_context.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/kit/views/engine_reads.h"
#include "engine/automation/param_desc.h"

namespace app::views {

std::optional<EngineReads::ParamList> EngineReads::automation_targets(std::string_view) const {
  return std::nullopt;
}

// The export dialog's.
nlohmann::json EngineReads::export_status() const { return nullptr; }

// MIDI learn's.
commands::CmdResult EngineReads::midi_learn_state() const { return util::fail("no engine"); }

// The presets panel's.
std::optional<nlohmann::json> EngineReads::preset_index_status() const { return std::nullopt; }
std::optional<nlohmann::json> EngineReads::preset_browse_status() const { return std::nullopt; }

void CommandSink::send_threaded_reporting(std::string_view name, nlohmann::json args,
                                          ReportingReply on_reply) {
  // The wrapper holds a bare `this`, so the sink must still exist when the reply runs. It also
  // calls `fn` untested, so `on_reply` must not be empty.
  send_threaded(name, std::move(args),
                [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

void CommandSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  // Here too the plain send receives a non-empty reply, so showing a failure is left to
  // `on_reply`.
  send(name, std::move(args),
       [this, fn = std::move(on_reply)](const commands::CmdResult& result) { fn(*this, result); });
}

// The reference panel (panels).
nlohmann::json EngineReads::reference_monitor() const { return nullptr; }

}  // namespace app::views
