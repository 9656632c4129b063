/*
 * Fetches an offered update into a folder and returns its path only after size and checksum have
 * matched. Data flows from the HTTP client through a sink that counts, hashes and writes each
 * chunk to a partial file; afterwards the outcome is judged in a fixed order, the file is renamed
 * and then hashed again from disk. Progress and cancellation pass through two atomics shared with
 * the caller. Failures carry a kind that separates transfer trouble, refused content and
 * cancellation.
 */
#include "engine/update/download.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/net/fetch.h"
#include "engine/platform/private_file.h"
#include "engine/platform/temp_file.h"
#include "engine/update/update_request.h"
#include "engine/util/ascii.h"

namespace fs = std::filesystem;

namespace update {
namespace {

DownloadFailure failure(FailureKind kind, std::string message) {
  return DownloadFailure{kind, std::move(message)};
}

// Writes all of it, repeating interrupted writes; false with errno set on failure.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(fd, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      // A write of zero bytes sets no errno, and the caller builds its message from it.
      if (w == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
  return true;
}

}  // namespace

// Keeps letters, digits, dots and hyphens, so no path separator remains: "2.1 (beta)" becomes
// "2.1beta". The result can be empty, which download_folder() handles.
std::string folder_safe_version(std::string_view text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') out += c;
  return out;
}

std::string hex_lower(std::string_view bytes) {
  std::string out;
  for (char b : bytes) {
    // A plain char may be negative, which would index before the digit table. The high half comes
    // first: 0x4f gives "4f".
    const auto u = static_cast<unsigned char>(b);
    out += "0123456789abcdef"[u >> 4];
    out += "0123456789abcdef"[u & 15];
  }
  return out;
}

util::Result<fs::path> download_folder(std::string_view version) {
  auto own = platform::private_temp_dir();
  if (!own) return util::fail("no private folder for the download (" + own.error() + ")");
  const std::string safe = folder_safe_version(version);
  return safe.empty() ? *own / "tembrix-update" : *own / "tembrix-update" / safe;
}

util::Status verify_download(const fs::path& file, const std::string& sha256, std::uint64_t size) {
  std::error_code ec;
  const auto length = fs::file_size(file, ec);
  if (ec) return util::fail("the download is missing (" + ec.message() + ")");
  // A size of 0 means the offer named none, so the checksum alone decides. The length is compared
  // first because it needs no reading of the file.
  if (size != 0 && length != size)
    return util::fail(fmt::format("the download has the wrong size ({} bytes, expected {})", length, size));
  auto digest = net::sha256_file(file);
  if (!digest) return util::fail("the download could not be read (" + digest.error() + ")");
  if (!util::ascii_equal_ci(*digest, sha256)) return util::fail("the download does not match its checksum");
  return {};
}

std::variant<fs::path, DownloadFailure> download_update(const UpdateEndpoint& endpoint,
                                                        const UpdateOffer& offer, const fs::path& folder,
                                                        std::atomic<std::uint64_t>& done,
                                                        const std::atomic<bool>& cancel) {
  // Comes before any disk or network use; the file name below is cut from this URL.
  if (!download_url_allowed(endpoint, offer.url) || !is_checksum_text(offer.sha256))
    return failure(FailureKind::Rejected, "the update information points somewhere unexpected");
  const std::size_t slash = offer.url.rfind('/');
  std::string name = slash == std::string::npos ? "" : offer.url.substr(slash + 1);
  if (name.empty()) name = "download";
  const fs::path final_path = folder / name;
  std::error_code ec;
  if (fs::is_regular_file(final_path, ec) && verify_download(final_path, offer.sha256, offer.size)) {
    // At least 1, so a reused file shows progress even if the offer gives no size.
    done.store(std::max<std::uint64_t>(offer.size, 1));
    return final_path;
  }
  fs::create_directories(folder, ec);
  if (ec) return failure(FailureKind::Transfer, "no room for the download (" + ec.message() + ")");
  const fs::path part = folder / (name + ".part");
  const util::Result<int> made = platform::create_temporary(part);
  if (!made) return failure(FailureKind::Transfer, "the download could not be saved (" + made.error() + ")");
  // This function owns the descriptor from here and closes it once the exchange is over.
  const int fd = *made;
  const std::uint64_t limit = offer.size != 0 ? std::min(offer.size, k_largest_update) : k_largest_update;
  net::Sha256 hash;
  std::uint64_t total = 0;
  uint16_t status = 0;
  std::optional<DownloadFailure> stopped;
  net::HttpRequest request = update_agent(offer.url, endpoint.https_only, std::chrono::seconds(1800));
  // One byte over the largest update, so the checks below decide, not the client.
  request.max_body = k_largest_update + 1;
  // Returning false refuses the rest of the body. The reason goes into `stopped`, except for an
  // HTTP error, which is told from `status` later.
  request.body_sink = [&](uint16_t code, std::string_view chunk) {
    status = code;
    if (code >= 400) return false;
    if (cancel.load()) {
      stopped = failure(FailureKind::Cancelled, "cancelled");
      return false;
    }
    // Counted before the write, so a chunk that crosses the limit never reaches the file.
    total += chunk.size();
    if (total > limit) {
      stopped = failure(FailureKind::Rejected, "the download is larger than expected");
      return false;
    }
    hash.update(chunk);
    if (!write_all(fd, chunk)) {
      stopped = failure(FailureKind::Transfer,
                        std::string("the download could not be saved (") + std::strerror(errno) + ")");
      return false;
    }
    done.store(total);
    // A second look, so that a cancel arriving during a slow write need not wait for another
    // chunk.
    if (cancel.load()) {
      stopped = failure(FailureKind::Cancelled, "cancelled");
      return false;
    }
    return true;
  };
  const auto reply = net::exchange(request);
  const bool closed = ::close(fd) == 0;
  // Until the rename, failures leave through here so that no partial file stays behind.
  auto fail_here = [&](DownloadFailure f) {
    fs::remove(part, ec);
    return f;
  };
  // Judged before the reply, because a refused body may also make the exchange fail, and this
  // reason is the more exact one.
  if (stopped) return fail_here(*stopped);
  if (status >= 400)
    return fail_here(
        failure(FailureKind::Transfer, "the download did not start (HTTP " + std::to_string(status) + ")"));
  if (!reply) {
    const std::string why = "(" + reply.error() + ")";
    return fail_here(failure(FailureKind::Transfer, total > 0 ? "the download was interrupted " + why
                                                              : "the download did not start " + why));
  }
  if (reply->status >= 400)
    return fail_here(failure(FailureKind::Transfer,
                             "the download did not start (HTTP " + std::to_string(reply->status) + ")"));
  if (!reply->body_whole)
    return fail_here(failure(FailureKind::Transfer, "the download was interrupted (the answer was cut off)"));
  if (cancel.load()) return fail_here(failure(FailureKind::Cancelled, "cancelled"));
  if (!closed)
    return fail_here(failure(FailureKind::Transfer,
                             std::string("the download could not be saved (") + std::strerror(errno) + ")"));
  // Only too few bytes can get this far; too many were stopped in the sink.
  if (offer.size != 0 && total != offer.size)
    return fail_here(
        failure(FailureKind::Rejected,
                fmt::format("the download has the wrong size ({} bytes, expected {})", total, offer.size)));
  if (!util::ascii_equal_ci(hash.hex(), offer.sha256))
    return fail_here(failure(FailureKind::Rejected, "the download does not match its checksum"));
  // Clears a file of that name which failed the check at the start.
  fs::remove(final_path, ec);
  fs::rename(part, final_path, ec);
  if (ec) return failure(FailureKind::Transfer, "the download could not be saved (" + ec.message() + ")");
  // The streamed hash covers the bytes received; this one covers what can be read back from disk.
  // A mismatch removes the file, so it is not left under its final name.
  if (util::Status st = verify_download(final_path, offer.sha256, offer.size); !st) {
    fs::remove(final_path, ec);
    return failure(FailureKind::Rejected, st.error());
  }
  return final_path;
}

}  // namespace update
