#pragma once
// Bringing one backed-up version back as a new folder beside the others: every file checked
// against its SHA-256, everything built in a hidden folder that one rename puts in place, so a
// restore leaves a complete folder or nothing. Runs on a job thread with a shared Progress.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/cloud/backup.h"
#include "engine/cloud/send_error.h"
#include "engine/cloud/storage.h"
#include "engine/util/result.h"

namespace cloud {

struct RemoteFile {
  std::string path;
  std::string sha;
  std::string url;
  uint64_t size = 0;
};

// The version's file list: GET "/v1/cloud/projects/<project>/<version>".
Sent<nlohmann::json> snapshot_files(const Client& client, std::string_view project, std::string_view version);

// A safe single folder name; "Restored project" when nothing usable is left.
std::string folder_name(std::string_view name);
// "<name>", else "<name> (restored <date>)", else that with " 2", " 3", … : the first free one.
std::filesystem::path restore_target(const std::filesystem::path& parent, std::string_view name,
                                     std::string_view date);
// One file to `destination` by way of "<destination>.part", kept only when its SHA-256 matches.
util::Status download_file(const std::string& url, const std::filesystem::path& destination,
                           std::string_view sha, Progress& progress);

// The restored folder's full path.
Sent<std::filesystem::path> restore(const Client& client, std::string_view project, std::string_view version,
                                    std::string_view name, const std::filesystem::path& parent,
                                    std::string_view date, Progress& progress);

}  // namespace cloud
