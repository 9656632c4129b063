#include "app/app/picker/scan_app.h"

#include <memory>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/view_sink.h"
#include "app/features/browser/plugin_browser.h"
#include "app/features/views/shared_views.h"

namespace app::picker {

PluginScan& plugin_scan(app::App& app) { return app.view_states.of<PluginScan>(); }

bool scan_running(app::App& app) {
  PluginScan& s = plugin_scan(app);
  return s.scanning || status_scanning(s.status ? &*s.status : nullptr);
}

void poll_plugin_status(app::App& app) {
  PluginScan& s = plugin_scan(app);
  // A scripted run may show a scan of its own; the plugin host is not asked then.
  if (app.capture)
    if (std::optional<nlohmann::json> shown = app.capture->plugin_status(app)) {
      // Only the "scanning" fixture reports a running scan.
      s.scanning = status_scanning(&*shown);
      s.status = std::move(*shown);
      return;
    }
  if (s.in_flight) return;
  if (s.status && app.frame_time - s.requested_at < poll_interval(s.scanning)) return;
  s.in_flight = true;
  s.requested_at = app.frame_time;
  app::send_command_threaded(app, "plugins_status", nlohmann::json::object(), &on_plugin_status_reply);
}

void request_plugin_scan(app::App& app, const std::optional<std::string>& retry) {
  PluginScan& s = plugin_scan(app);
  if (s.scanning || app.demo || (app.capture && app.capture->plugin_status(app))) return;
  s.scanning = true;
  app.show_status(
      "Scanning for VST3 and AU plugins\u2026 plugins that check a licence may open their own windows.",
      false);
  nlohmann::json args = nlohmann::json::object();
  if (retry) args["retry"] = *retry;
  app::send_command_threaded(app, "plugins_scan", std::move(args), &on_plugin_scan_reply);
}

void on_plugin_status_reply(app::App& app, const commands::CmdResult& result) {
  PluginScan& s = plugin_scan(app);
  s.in_flight = false;
  if (result) s.status = *result;
}

void on_plugin_scan_reply(app::App& app, const commands::CmdResult& result) {
  PluginScan& s = plugin_scan(app);
  s.scanning = false;
  s.status.reset();
  // The entries are fetched again: the browser's choice goes with them.
  if (auto* browser = app.view_table.find<browser::PluginBrowserView>(views::Slot::lower_plugins))
    browser->record().plugin_selected.reset();
  app.shared_views.sounds.entries.reset();  // fetched again with the new plugin entries
  if (!result) return app.show_status(result.error(), true);
  app.show_status(scan_finished_text(*result), false);
}

}  // namespace app::picker
