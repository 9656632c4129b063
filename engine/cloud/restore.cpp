/*
 * Rebuilds a stored version as a new folder. The file list is fetched and checked whole before the
 * disk is touched; then each distinct content is downloaded once into a temporary folder, repeated
 * contents are copied from there, and a rename gives the folder its final name. Downloads report
 * bytes and see a cancel through the shared Progress, and once the temporary folder exists every
 * failure in restore goes through one helper that deletes it.
 */
#include "engine/cloud/restore.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "engine/cloud/notes.h"
#include "engine/net/fetch.h"
#include "engine/platform/temp_file.h"
#include "engine/util/utf8.h"

namespace cloud {
namespace {

// Status 0 also for a refused download: its HTTP status is kept only in the message text.
SendError restore_error(std::string message) { return {std::move(message), 0, false}; }

bool control_char(char32_t cp) { return cp <= 0x1f || (cp >= 0x7f && cp <= 0x9f); }

// next_code_point moves `pos` forward itself, so the loop has no step of its own.
bool has_control(std::string_view text) {
  for (size_t pos = 0; pos < text.size();)
    if (control_char(util::next_code_point(text, pos))) return true;
  return false;
}

// A path that stays inside the folder it is restored into.
bool safe_path(const std::string& path) {
  // Backslash and colon are refused anywhere in the path, not only where they would form a
  // separator or a drive.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos ||
      path.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('/', start);
    const std::string_view part =
        std::string_view(path).substr(start, end == std::string::npos ? end : end - start);
    // Each part between slashes is tested by itself: "a/../b" fails on its middle part, "a//b" and
    // "a/" on an empty one, while "a/..b" passes.
    if (part.empty() || part == "." || part == ".." || has_control(part)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

std::string make_error(const std::filesystem::path& path, const std::error_code& ec) {
  return "Could not make " + path.string() + " (" + ec.message() + ").";
}

bool is_space(char32_t cp) {
  return cp == ' ' || (cp >= 0x09 && cp <= 0x0d) || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f || cp == 0x205f ||
         cp == 0x3000;
}

std::u32string trim_u32(std::u32string s, bool (*drop)(char32_t)) {
  while (!s.empty() && drop(s.front())) s.erase(s.begin());
  while (!s.empty() && drop(s.back())) s.pop_back();
  return s;
}

}  // namespace

Sent<nlohmann::json> snapshot_files(const Client& client, std::string_view project,
                                    std::string_view version) {
  // Both identifiers become part of the request path, so they are checked before it is put
  // together.
  if (!valid_id(project) || !valid_id(version)) return not_in_cloud();
  return client.request("GET", "/v1/cloud/projects/" + std::string(project) + "/" + std::string(version));
}

// Replacement comes before trimming, so a tab, being a control character, becomes "-" and is not
// trimmed as a space. " ..Mix: one?. " turns into " ..Mix- one-. ", loses its outer spaces, then
// its outer dots, and ends as "Mix- one-".
std::string folder_name(std::string_view name) {
  std::u32string chars;
  for (size_t pos = 0; pos < name.size();) {
    const char32_t cp = util::next_code_point(name, pos);
    const bool bad =
        std::u32string_view(U"\"*/:<>?\\|").find(cp) != std::u32string_view::npos || control_char(cp);
    chars += bad ? U'-' : cp;
  }
  chars = trim_u32(std::move(chars), is_space);
  chars = trim_u32(std::move(chars), [](char32_t c) { return c == U'.'; });
  // Taking dots away can bare a space, as in ". Mix", so spaces are trimmed a second time.
  chars = trim_u32(std::move(chars), is_space);
  if (chars.empty()) return "Restored project";
  // The limit counts code points, not bytes, so no character is cut in the middle of its UTF-8.
  if (chars.size() > 120) chars.resize(120);
  std::string out;
  for (char32_t cp : chars) util::append_utf8(out, cp);
  return out;
}

std::filesystem::path restore_target(const std::filesystem::path& parent, std::string_view name,
                                     std::string_view date) {
  const std::string base = folder_name(name);
  const auto free = [](const std::filesystem::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a link that points nowhere still counts as taken.
    // An error while looking counts as free, which lets the numbered search end.
    return !std::filesystem::exists(std::filesystem::symlink_status(p, ec)) || ec;
  };
  if (free(parent / base)) return parent / base;
  const std::string restored = base + " (restored " + std::string(date) + ")";
  if (free(parent / restored)) return parent / restored;
  for (uint64_t n = 2;; ++n)
    if (free(parent / (restored + " " + std::to_string(n))))
      return parent / (restored + " " + std::to_string(n));
}

// The body is hashed and written chunk by chunk as it arrives, so a file of any size needs only a
// chunk of memory here. `destination` must not exist yet; it appears only through the rename at
// the end. `sha` must be lower-case hexadecimal, since it is compared as text.
util::Status download_file(const std::string& url, const std::filesystem::path& destination,
                           std::string_view sha, Progress& progress) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(destination, ec)))
    return util::fail(destination.string() + " is already there.");
  std::filesystem::create_directories(destination.parent_path(), ec);
  if (ec) return util::fail(make_error(destination.parent_path(), ec));
  const std::filesystem::path part = util::mended_utf8(destination.string()) + ".part";
  // -1 means the part file is not open. It is opened by the first chunk of a 200 reply, so a
  // refused download creates no file.
  int fd = -1;
  std::optional<std::string> failure;
  uint64_t counted = 0;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  const auto open_part = [&] {
    if (fd >= 0) return true;
    const util::Result<int> made = platform::create_temporary(part);
    if (!made) {
      failure = "Could not write " + part.string() + " (" + made.error() + ").";
      return false;
    }
    fd = *made;
    return true;
  };
  // The one way out after a failure from here on: closes the part file if it is open, then removes
  // it.
  const auto cleanup = [&](std::string message) {
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return util::fail(std::move(message));
  };

  net::HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::milliseconds(0);
  request.connect_timeout = std::chrono::seconds(20);
  request.stall_timeout = std::chrono::seconds(120);
  request.body_sink = [&](uint16_t status, std::string_view chunk) {
    if (status != 200) return true;  // an error page is not written anywhere
    if (!open_part()) return false;
    // A cancel that came while the reply was on its way reads nothing of the body.
    if (counted == 0 && chunk.size() > 0 && progress.cancel.load()) {
      failure = "Cancelled.";
      return false;
    }
    EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size());
    // Kept because the write loop below shortens `chunk` until it is empty.
    const size_t length = chunk.size();
    while (!chunk.empty()) {
      // write may take less than it was given: 4096 of 10000 bytes leaves 5904 for the next round.
      // A signal only repeats the call.
      const ssize_t n = ::write(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno, so it is reported as a full disk.
        failure = "Could not write " + part.string() + " (" + std::strerror(n < 0 ? errno : ENOSPC) + ").";
        return false;
      }
      chunk.remove_prefix(static_cast<size_t>(n));
    }
    // Counted once written, so that a mismatch takes exactly this attempt's bytes back.
    counted += length;
    progress.done.fetch_add(length);
    if (progress.cancel.load()) {
      failure = "Cancelled.";
      return false;
    }
    return true;
  };
  auto got = net::exchange(request);
  // Tested before `got`: when the sink stops the transfer, its own reason, such as "Cancelled.",
  // must win over the general message about an interruption.
  if (failure) return cleanup(*failure);
  if (!got) return cleanup("The download was interrupted (" + got.error() + ").");
  if (got->status != 200)
    return cleanup("The download was not accepted (" + std::to_string(got->status) + ").");
  if (!got->body_whole) return cleanup("The download was interrupted (the body was cut off).");
  // An empty file may bring no chunk at all, so its part file is made here; without it there would
  // be nothing to rename.
  if (!open_part()) return cleanup(*failure);
  if (counted == 0 && progress.cancel.load()) return cleanup("Cancelled.");
  ::fsync(fd);
  ::close(fd);
  // Marked as closed, or cleanup after a mismatch would close the number again, which by then may
  // belong to a file another thread has opened.
  fd = -1;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &len);
  static constexpr char hex[] = "0123456789abcdef";
  std::string actual;
  for (unsigned i = 0; i < len; ++i) {
    // High half first: the byte 0xa7 becomes "a7".
    actual += hex[digest[i] >> 4];
    actual += hex[digest[i] & 15];
  }
  if (actual != sha) {
    // Other downloads may change the sum meanwhile, so the exchange repeats with the fresh value
    // until it holds. With 5000 done and 1200 counted here it goes back to 3800, and never below
    // 0.
    uint64_t now = progress.done.load();
    while (!progress.done.compare_exchange_weak(now, now > counted ? now - counted : 0)) {
    }
    return cleanup("A downloaded file did not match what was stored.");
  }
  std::filesystem::rename(part, destination, ec);
  if (ec) return cleanup("Could not write " + destination.string() + " (" + ec.message() + ").");
  return {};
}

Sent<std::filesystem::path> restore(const Client& client, std::string_view project, std::string_view version,
                                    std::string_view name, const std::filesystem::path& parent,
                                    std::string_view date, Progress& progress) {
  auto listed = snapshot_files(client, project, version);
  if (!listed) return listed.error();
  const auto it = listed->is_object() ? listed->find("files") : listed->end();
  if (!listed->is_object() || it == listed->end() || !it->is_array() || it->empty())
    return restore_error("This version has no files.");
  std::vector<RemoteFile> files;
  // One bad entry refuses the whole version. The loop ends before the first folder is made, which
  // is what makes "Nothing was written" true.
  for (const auto& e : *it) {
    const bool ok = e.is_object() && e.contains("path") && e["path"].is_string() &&
                    safe_path(e["path"].get<std::string>()) && e.contains("sha") && e["sha"].is_string() &&
                    e.contains("url") && e["url"].is_string();
    if (!ok)
      return restore_error("This version has a file that cannot be restored safely. Nothing was written.");
    // The size serves only the progress figures; a missing or negative one counts as 0 and the
    // file is restored all the same.
    const auto size = e.find("size");
    files.push_back({e["path"].get<std::string>(), e["sha"].get<std::string>(), e["url"].get<std::string>(),
                     size != e.end() && size->is_number_unsigned() ? size->get<uint64_t>() : 0});
  }
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return restore_error(make_error(parent, ec));
  const auto target = restore_target(parent, name, date);
  // Placed in `parent` so that the last step is a rename within one folder, with no copying. The
  // process id and the random digits keep restores running side by side apart.
  const auto temp = parent / (".restoring-" + std::to_string(getpid()) + "-" + new_id(parent).substr(0, 8));
  // create_directory gives false without an error when the folder is already there. That is
  // refused too, since a later failure would delete a folder this call did not make.
  if (!std::filesystem::create_directory(temp, ec) || ec)
    return restore_error(make_error(temp, ec ? ec : std::make_error_code(std::errc::file_exists)));
  // From here on a failure leaves nothing behind.
  const auto fail = [&](SendError e) {
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);
    return e;
  };
  progress.stage = 3;
  progress.done = 0;
  uint64_t total = 0;
  for (const auto& f : files) total += f.size;
  progress.total = total;
  // Indexes into `files`: contents A, B, A, C give firsts 0, 1, 3 and copies 2. `first_of` leads
  // from a content's hash to the file that is downloaded for it.
  std::vector<size_t> firsts, copies;
  std::map<std::string, size_t> first_of;
  for (size_t i = 0; i < files.size(); ++i) {
    if (first_of.emplace(files[i].sha, i).second)
      firsts.push_back(i);
    else
      copies.push_back(i);
  }
  auto error = parallel(firsts.size(), [&](size_t k) -> std::optional<SendError> {
    const RemoteFile& f = files[firsts[k]];
    if (auto c = cancelled(progress)) return c;
    constexpr int waits_ms[] = {400, 800, 1200};
    // Three attempts, with a cancel looked for before and after each wait. The return at attempt 2
    // also keeps the index within the three waits.
    for (int attempt = 0;; ++attempt) {
      auto st = download_file(f.url, temp / f.path, f.sha, progress);
      if (st) return std::nullopt;
      if (auto c = cancelled(progress)) return c;
      std::this_thread::sleep_for(std::chrono::milliseconds(waits_ms[attempt]));
      if (attempt == 2) return restore_error(st.error() + " Nothing was restored; try again.");
      if (auto c = cancelled(progress)) return c;
    }
  });
  if (error) return fail(*error);
  // Runs only after every first file is in place, because each copy reads one of them.
  for (size_t i : copies) {
    const auto to = temp / files[i].path;
    std::filesystem::create_directories(to.parent_path(), ec);
    if (ec) return fail(restore_error(make_error(to.parent_path(), ec)));
    std::filesystem::copy_file(temp / files[first_of[files[i].sha]].path, to, ec);
    if (ec) return fail(restore_error(write_error(to, ec)));
    // Copies were part of the total, so they are added here although nothing was downloaded for
    // them.
    progress.done.fetch_add(files[i].size);
  }
  // The last point at which a cancel counts; after the rename the restore stands.
  if (auto c = cancelled(progress)) return fail(*c);
  // The name was chosen before the downloads, which may have taken long. It is looked up again
  // because a rename can silently replace an empty folder.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec)))
    return fail(
        restore_error(target.string() + " appeared while restoring. Nothing was changed; try again."));
  std::filesystem::rename(temp, target, ec);
  if (ec) return fail(restore_error(make_error(target, ec)));
  return target;
}

}  // namespace cloud
