#pragma once
// Downloading an offered version into "tembrix-update/<version>" of this user's private temporary
// folder: streamed through SHA-256 into "<name>.part", checked against the offer's size and
// checksum, renamed into place and verified once more from disk. A file already complete is
// reused. Blocking; on the download worker. `done` and `cancel` are shared with the interface.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include "engine/update/manifest.h"
#include "engine/util/result.h"

namespace update {

struct DownloadProgress {
  std::shared_ptr<std::atomic<std::uint64_t>> done = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> verifying = std::make_shared<std::atomic<bool>>(false);
};

enum class FailureKind : std::uint8_t { Transfer = 0, Rejected = 1, Cancelled = 2 };

struct DownloadFailure {
  FailureKind kind = FailureKind::Transfer;
  std::string message;
  bool operator==(const DownloadFailure&) const = default;
};

std::string folder_safe_version(std::string_view text);
std::string hex_lower(std::string_view bytes);
// The folder a version's download goes to, inside this user's private temporary folder (nobody
// else may put or swap a file there before it is checked and installed).
util::Result<std::filesystem::path> download_folder(std::string_view version);

std::variant<std::filesystem::path, DownloadFailure> download_update(const UpdateEndpoint& endpoint,
                                                                     const UpdateOffer& offer,
                                                                     const std::filesystem::path& folder,
                                                                     std::atomic<std::uint64_t>& done,
                                                                     const std::atomic<bool>& cancel);
// Nothing, or "the download is missing (...)", "... has the wrong size (...)", "... could not be
// read (...)", "... does not match its checksum".
util::Status verify_download(const std::filesystem::path& file, const std::string& sha256,
                             std::uint64_t size);

}  // namespace update
