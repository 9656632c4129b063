#pragma once
// Scanning one plugin file: in this process (main thread work, through the job queue), or
// in a scan helper process under a time limit so that a plugin that crashes or hangs while
// opened takes only the helper down.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/host_seam/plugin_info.h"
#include "engine/util/result.h"
#include "host/scan/cache.h"

namespace host::scan {

struct Outcome {
  enum class Kind { ok, crashed, unavailable } kind = Kind::ok;
  std::vector<PluginInfo> plugins;
  std::string detail;  // why, when not ok
};

// "VST3|<unique id>|<deprecated id>|<file>|<name>", ids as eight lower-case hex digits.
std::string vst3_uid(std::uint32_t unique_id, std::uint32_t deprecated_id, std::string_view file,
                     std::string_view name);

// The plugins of a scan result text (a JSON list of the native layer's descriptions).
util::Result<std::vector<PluginInfo>> read_scan_result(std::string_view json);

// In this process: any thread; the plugin is opened on the main thread.
Outcome scan_here(const FileRef& file);

// In a helper: `helper` run as "<helper> --tembrix-scan-one VST3 <file> <result>"; killed
// with everything it started when it takes longer than `limit`.
Outcome scan_in_helper(const std::filesystem::path& helper, const FileRef& file,
                       std::chrono::milliseconds limit);

// The scan helper role: args are the format, the file and the result path. The exit status:
// 0 when the result was written, 2 for bad arguments, 3 otherwise.
int scan_one_main(const std::vector<std::string>& args);

}  // namespace host::scan
