#pragma once
// What the program remembers of the installed plugin files: the scan cache "plugins.json"
// (the plugins found and a verdict per file, so a scan opens only new or changed files and
// never again one that crashed or hung it), the user's skip rules and the listed files.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host_seam/plugin_info.h"
#include "engine/util/result.h"

namespace host::scan {

// One installed plugin file. `id` is the bundle path of a VST3; `stamp` its modification
// time in milliseconds since 1970 (0 when it cannot be read).
struct FileRef {
  std::string format;  // "VST3"
  std::string id;
  std::int64_t stamp = 0;
  std::string bundle;
  std::string name;

  // "<format>|<id>": the file's key in the cache.
  std::string key() const { return format + "|" + id; }
  // Whether any rule (trimmed, case-blind) is a part of the id, the bundle or the name.
  bool matches_skip(const std::vector<std::string>& rules) const;
};

// The cache's verdict on one file: "ok", "crashed" or "unavailable", with the reason.
struct FileEntry {
  std::int64_t stamp = 0;
  std::string status;
  std::string detail;
};

struct FailedPlugin {
  std::string format;
  std::string id;
  std::string status;
  std::string detail;
};

struct Cache {
  std::uint32_t version = 1;
  std::vector<PluginInfo> plugins;
  std::map<std::string, FileEntry> files;  // by file key, in byte order

  // Never fails: a missing, unreadable or foreign file reads as the empty cache.
  static Cache load(const std::filesystem::path& path);
  // Written whole to a temporary file beside `path` and renamed over it.
  util::Status save(const std::filesystem::path& path) const;
  // The files whose status is not "ok", in key order.
  std::vector<FailedPlugin> failed() const;
};

// The skip rules of "scan-skip.txt": trimmed lines, without empty lines and "#" comments.
std::vector<std::string> read_skip_rules(const std::filesystem::path& path);

// The folders searched for VST3 bundles: $TEMBRIX_VST3_PATH (folders separated by ":")
// when set, else ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3.
std::vector<std::filesystem::path> vst3_folders();

// Every ".vst3" bundle in the folders, searched recursively, each file once.
std::vector<FileRef> list_files(const std::vector<std::filesystem::path>& folders);

}  // namespace host::scan
