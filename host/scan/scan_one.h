#pragma once
// Scanning one plugin file: in this process (main thread work, through the job queue), or
// in a scan helper process under a time limit so that a plugin that crashes or hangs while
// opened takes only the helper down.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/host_seam/plugin_info.h"
#include "engine/util/result.h"
#include "host/scan/cache.h"

namespace host::scan {

// How scanning one file in a helper ended: Found (the helper wrote a valid result, possibly
// with no plugin), Crashed (it could not start, died, or left no valid result) or Unavailable
// (the file was not scanned to the end for a reason of its own).
struct Outcome {
  enum class Kind { Found, Crashed, Unavailable } kind = Kind::Found;
  std::vector<PluginInfo> plugins;  // Found only
  std::string detail;               // why, when not Found
};

// "VST3|<unique id>|<deprecated id>|<file>|<name>", ids as eight lower-case hex digits.
std::string vst3_uid(std::uint32_t unique_id, std::uint32_t deprecated_id, std::string_view file,
                     std::string_view name);

// One plugin as the native scan describes it. Every key is required when it is read; others,
// such as "descriptive_name", are passed over.
struct RawDesc {
  std::string name, format, category, vendor, version, file;
  std::uint32_t unique_id = 0, deprecated_uid = 0;
  bool is_instrument = false;
  std::int32_t num_inputs = 0, num_outputs = 0;

  // The plugin as the cache keeps it: "VST3" keeps its format and gets a VST3 uid, any other
  // format becomes "AU" with the uid "AU|<file>"; negative channel counts become 0.
  PluginInfo into_info() const;
};

// The plugins of a scan result text (a JSON list of RawDesc, in order); the error begins
// "bad scan result: ".
util::Result<std::vector<PluginInfo>> parse_descs(std::string_view json);

// Main thread, native layer initialised: the native layer's scan result text for one file
// ("VST3" or else the Audio Unit format), unparsed; "[]" for a format the layer lacks.
std::string scan_in_this_process(std::string_view format, const char* id);

// Why the file's bundle cannot run on this processor: it holds "<machine>-linux" folders,
// none of them this machine's. Nothing when it cannot tell. Reads only the folder names.
std::optional<std::string> arch_problem(const FileRef& file);

// In this process: any thread; the plugin is opened on the main thread. No architecture
// check: the caller makes it.
Outcome scan_here(const FileRef& file);

// In a helper: `helper` run as "<helper> --tembrix-scan-one <format> <file> <result>"; killed
// with everything it started when it takes longer than `limit`. A bundle built for another
// processor is refused without starting one.
Outcome scan_out_of_process(const std::filesystem::path& helper, const FileRef& file,
                            std::chrono::milliseconds limit);

// Main thread, first thing at start-up. With exactly "--tembrix-scan-one <format> <file>
// <result>" after the program, scans the file, writes the native result list to <result>
// (through "<result>.part") and ends the process at once: status 0 when the file was written,
// 3 otherwise. Any other command line returns, and the program starts as usual.
void run_scan_helper_if_requested(int argc, char** argv);

// The helper's work for that command line (argv[2..4]: format, file, result path): scans the
// file and writes its result list; the reason when it could not.
util::Status run_scan_helper(char** argv);

// Set by run_scan_helper_if_requested, whatever the command line: this executable answers
// "--tembrix-scan-one" itself and may serve as its own scan helper.
inline std::atomic<bool> HELPER_MODE_READY{false};

}  // namespace host::scan
