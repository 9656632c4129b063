#pragma once
// Backing a saved project folder up as a new cloud version: choose its files, hash them
// (reusing the notes' cache), upload only the blobs the cloud lacks, three at a time, straight
// to the addresses it hands out, and record the version. Runs on a job thread; progress and
// cancelling go through a shared Progress record that the panel polls.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/cloud/send_error.h"
#include "engine/cloud/storage.h"
#include "engine/util/result.h"

namespace cloud {

struct Progress {
  std::atomic<uint64_t> done{0};  // bytes of the current stage; several threads count into it
  std::atomic<uint64_t> total{0};
  std::atomic<uint8_t> stage{0};    // 0 hashing, 1 uploading, 2 saving the version, 3 restoring
  std::atomic<bool> cancel{false};  // set by the panel, only read by the job
};

struct LocalFile {
  std::string rel;  // "/" between components
  std::filesystem::path abs;
  uint64_t size = 0;
  uint64_t mtime = 0;  // 0 when it cannot be told
};

struct BackupReport {
  std::string project;
  std::string snapshot;
  std::vector<std::string> too_big;
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t uploaded = 0;
  uint64_t uploaded_bytes = 0;
  uint64_t used_bytes = 0;
  uint64_t cap_bytes = 0;
};

inline constexpr uint64_t k_max_backup_file = 5ull << 30;  // 5 GiB
inline constexpr size_t k_max_backup_files = 4000;

bool skip_name(std::string_view name);
// The files of a backup sorted by path, and those left out for their size.
util::Result<std::pair<std::vector<LocalFile>, std::vector<std::string>>> select_files(
    const std::filesystem::path& project);
util::Result<std::string> sha256_file(const std::filesystem::path& file, Progress* progress = nullptr);

// "Cancelled.", 499, when the user asked for it.
std::optional<SendError> cancelled(const Progress& progress);
// One job per item on min(n, 3) threads; the first error stops the taking of new items.
std::optional<SendError> parallel(size_t n, const std::function<std::optional<SendError>(size_t)>& job);

struct PutFailure {
  bool final = false;
  std::string message;
};
std::optional<PutFailure> put_blob(const std::string& url, const std::filesystem::path& file,
                                   std::string_view sha, uint64_t size, Progress& progress);
// Uploads what the cloud lacks of `blobs`: (count, bytes).
Sent<std::pair<uint64_t, uint64_t>> send_missing(const Client& client, const std::vector<Blob>& blobs,
                                                 const std::map<std::string, std::filesystem::path>& by_sha,
                                                 Progress& progress);

// Uploads what the cloud lacks, then POSTs `body` to `path` (a version, a link). A 409, the
// cloud missing a blob after all, gets one more round of both. `uploaded` adds up the rounds.
Sent<nlohmann::json> upload_then_post(const Client& client, const std::vector<Blob>& blobs,
                                      const std::map<std::string, std::filesystem::path>& by_sha,
                                      std::string_view path, const nlohmann::json& body, Progress& progress,
                                      std::pair<uint64_t, uint64_t>& uploaded);

Sent<BackupReport> backup(const Client& client, const std::filesystem::path& project, const std::string& name,
                          const std::optional<std::string>& note, Progress& progress);

}  // namespace cloud
