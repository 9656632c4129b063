#pragma once
// Bringing the scan cache up to date with the installed plugin files: forget what is gone,
// leave skipped files alone, open only new or changed files (each in a scan helper under a
// time limit), and record every verdict, saving the cache after each file.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/util/result.h"
#include "host/scan/cache.h"

namespace host::scan {

struct ScanOptions {
  std::vector<std::string> skip;
  std::optional<std::filesystem::path> helper;  // none: find_helper decides
  std::chrono::milliseconds limit{20000};       // per file, in a helper
  bool retry_failed = false;
  std::optional<std::vector<std::filesystem::path>> folders;  // none: vst3_folders()
};

struct ScanReport {
  std::vector<PluginInfo> plugins;
  std::vector<FailedPlugin> new_failures;
  std::vector<FailedPlugin> failed;
  std::size_t files = 0;
  std::size_t scanned = 0;
  std::size_t skipped = 0;
  bool out_of_process = false;
};

// (done, total, file id) after each scanned file.
using Progress = std::function<void(std::size_t, std::size_t, const std::string&)>;

// The scan helper executable, first match: the given one, $TEMBRIX_SCAN_HELPER (both taken
// unchecked), a "tembrix-plugin-scan" beside this program or in its parent folder, this program
// when it answers "--tembrix-scan-one" itself. None otherwise.
std::optional<std::filesystem::path> find_helper(const std::optional<std::filesystem::path>& given);
// A "tembrix-plugin-scan" file beside `self` or in its parent folder that is not `self`.
std::optional<std::filesystem::path> sibling_helper(const std::filesystem::path& self);

// Blocks the caller for the whole scan. Without a helper, scanning must run on the main
// thread; a marker file beside the cache then names the file being opened, so that a plugin
// that takes the whole program down is recorded as crashed at the next scan.
util::Result<ScanReport> scan_with(const std::filesystem::path& cache_path, const ScanOptions& options,
                                   const Progress& progress);

}  // namespace host::scan
