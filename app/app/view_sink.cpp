#include "app/app/view_sink.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/app/app.h"
#include "app/app/commands.h"
#include "engine/engine/engine.h"

namespace app::app {

namespace {

ReplyFn reply_to_view(views::CommandSink::Reply on_reply) {
  if (!on_reply) return report_command_error_fn();
  return [fn = std::move(on_reply)](App&, const commands::CmdResult& result) { fn(result); };
}

}  // namespace

views::Snapshot snapshot_of(const App& app) {
  return views::Snapshot{*app.project, app.selection, app.transport, app.frame_time, app.generation};
}

void AppSink::send(std::string_view name, nlohmann::json args, Reply on_reply) {
  send_command(app_, name, std::move(args), reply_to_view(std::move(on_reply)));
}

void AppSink::send_threaded(std::string_view name, nlohmann::json args, Reply on_reply) {
  send_command_threaded(app_, name, std::move(args), reply_to_view(std::move(on_reply)));
}

void AppSink::send_threaded_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send_command_threaded(app_, name, std::move(args),
                        [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
                          AppSink sink(app);
                          fn(sink, result);
                        });
}

void AppSink::send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) {
  send_command(app_, name, std::move(args),
               [fn = std::move(on_reply)](App& app, const commands::CmdResult& result) {
                 AppSink sink(app);
                 fn(sink, result);
               });
}

void AppSink::show_status(std::string text, bool error) { app_.show_status(std::move(text), error); }

void AppSink::request_repaint() { app_.ui->request_repaint(); }

views::EngineReads::Tap AppEngineReads::fx_tap(std::string_view device_id) const {
  engine::Engine::TapAnswer answer = app_.engine->try_fx_tap(device_id);
  return Tap{answer.busy, std::move(answer.tap)};
}

std::shared_ptr<const pdc::LatencyInfo> AppEngineReads::latency() const { return app_.engine->latency(); }

std::optional<views::EngineReads::ExtStatuses> AppEngineReads::ext_statuses() const {
  return app_.engine->try_ext_statuses();
}

}  // namespace app::app
