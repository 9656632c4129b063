#pragma once
// The plugin scan as the device picker and the plugin browser see it: the cached status of
// "plugins_status", polled at a fixed pace while one of them is shown, and the scans this
// program starts. Main thread; both commands run on one-shot threads.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/util/cmd_result.h"
#include "ui/actions/scan_status.h"

namespace app::app {
struct App;
}

namespace app::picker {

struct PluginScan {
  std::optional<PluginScanStatus> status;  // none until the first reply
  double requested_at = 0;                 // frame time of the last status request
  bool in_flight = false;                  // a status request is outstanding
  bool scanning = false;                   // a scan this program started runs
};

// The application's record, made on first use.
PluginScan& plugin_scan(app::App& app);
// Whether a scan runs: started here, or the status says so.
bool scan_running(app::App& app);

// Every frame while the picker or the plugin browser is shown: asks for the status when there
// is none, or 0.4 s (while scanning) or 4 s after the last request; one request at a time.
void poll_plugin_status(app::App& app);
// Starts a scan unless one started here runs or the application is a demo; `retry` names a
// part of a skipped file's name to try again instead of a full scan.
void request_plugin_scan(app::App& app, const std::optional<std::string>& retry = std::nullopt);

void on_plugin_status_reply(app::App& app, const commands::CmdResult& result);
void on_plugin_scan_reply(app::App& app, const commands::CmdResult& result);

}  // namespace app::picker
