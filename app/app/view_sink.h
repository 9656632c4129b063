#pragma once
// The application's side of the view objects' form: the snapshot of this frame and the command
// sink over the application's command channel. Main thread only.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "app/views/engine_reads.h"
#include "app/views/view_context.h"

namespace app::app {

struct App;

// Valid while the frame's project snapshot is (do not keep it past the frame).
views::Snapshot snapshot_of(const App& app);

class AppSink final : public views::CommandSink {
 public:
  explicit AppSink(App& app) : app_(app) {}
  void send(std::string_view name, nlohmann::json args, Reply on_reply = {}) override;
  void send_threaded(std::string_view name, nlohmann::json args, Reply on_reply = {}) override;
  void send_threaded_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) override;
  void send_reporting(std::string_view name, nlohmann::json args, ReportingReply on_reply) override;
  void show_status(std::string text, bool error) override;
  void request_repaint() override;

 private:
  App& app_;
};

// The engine's answers over the application's engine.
class AppEngineReads final : public views::EngineReads {
 public:
  explicit AppEngineReads(const App& app) : app_(app) {}
  Tap fx_tap(std::string_view device_id) const override;
  std::shared_ptr<const pdc::LatencyInfo> latency() const override;
  std::optional<ExtStatuses> ext_statuses() const override;

 private:
  const App& app_;
};

}  // namespace app::app
