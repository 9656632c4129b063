#pragma once
// What a project folder remembers of the cloud: ".tembrix/cloud.json" with the project's
// cloud id, the last version backed up, automatic backup, and the hash cache that lets a
// backup skip unchanged files. Job threads; two writes of one project must not overlap.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/util/result.h"

namespace cloud {

struct FileHash {
  uint64_t size = 0;
  uint64_t mtime = 0;  // whole seconds since 1970
  std::string sha;
  bool operator==(const FileHash&) const = default;
};

struct Notes {
  std::string id;
  std::optional<std::string> last_snapshot;
  std::optional<uint64_t> last_backup_at;
  bool auto_backup = false;                // "auto"
  std::map<std::string, FileHash> hashes;  // by relative path
  bool operator==(const Notes&) const = default;
};

// 8 to 64 of "0"-"9", "a"-"z" and "-", not beginning with "-".
bool valid_project_id(std::string_view id);

// The default record when there is no usable file.
Notes read_notes(const std::filesystem::path& project);
util::Status write_notes(const std::filesystem::path& project, const Notes& notes);
util::Status set_auto(const std::filesystem::path& project, bool on);

// 20 lower-case hexadecimal digits, different on every call.
std::string new_id(const std::filesystem::path& folder);
// "Could not write <path> (<reason>)."
std::string write_error(const std::filesystem::path& path, const std::error_code& error);

}  // namespace cloud
