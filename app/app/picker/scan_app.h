#pragma once
// The plugin scan over the application object.

#include "app/features/picker/scan.h"

namespace app::app {
struct App;
}

namespace app::picker {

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
