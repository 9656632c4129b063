#pragma once
// The texts and figures of the plugin scan status as the picker's footer and the plugin
// browser show them, read from the "plugins_status" reply kept as received. Pure.

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace app::picker {

// The reply of "plugins_status", stored as received.
using PluginScanStatus = nlohmann::json;

// Whether the status says a scan runs ("scanning" true).
bool status_scanning(const PluginScanStatus* status);
// Whether a scan ever ran ("scanned" is a text other than "never").
bool scan_ever_ran(const PluginScanStatus* status);
// Whether hosting is available ("available" missing counts as true).
bool hosting_available(const PluginScanStatus* status);
// The number of skipped files ("failed" list length).
std::size_t skipped_count(const PluginScanStatus* status);

// "Plugin hosting is not available in this build", "No scan yet" or
// "<count> plugin<s> found · scanned <scanned>".
std::string scan_status_line(const PluginScanStatus* status);
// "Scanning <done> of <total>" or "Scanning…", and the file being scanned (after the last "/").
std::string scan_progress_line(const PluginScanStatus* status);
std::string scan_file_line(const PluginScanStatus* status);
// The progress bar's fraction: done / total, or a sweep once every 2 s without a total;
// never below 0.02.
float scan_fraction(const PluginScanStatus* status, double frame_time);
// The plugin browser's bar: done / total, 0.05 without a total; within 0.02…1.
float scan_share(const PluginScanStatus* status);
// "Scan finished: <found> plugins", with ", <failed> skipped (see the Plugins tab)".
std::string scan_finished_text(const nlohmann::json& result);
// Seconds between status polls.
inline double poll_interval(bool scanning) { return scanning ? 0.4 : 4.0; }

}  // namespace app::picker
