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

namespace app::picker {

struct PluginScan {
  std::optional<PluginScanStatus> status;  // none until the first reply
  double requested_at = 0;                 // frame time of the last status request
  bool in_flight = false;                  // a status request is outstanding
  bool scanning = false;                   // a scan this program started runs
};

}  // namespace app::picker
