/*
 * Backs up a project folder by content. The folder is walked for files, each is hashed or its hash
 * taken from the notes of an earlier run, and the server is asked which hashes it lacks. Only
 * those are uploaded, by up to three threads, and then a snapshot listing paths and hashes is
 * posted. One Progress object is shared throughout: it carries the stage and byte counts out and
 * the cancel request in, and is polled between steps and during reads.
 */
#include "engine/cloud/backup.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "engine/base64/base64.h"
#include "engine/cloud/notes.h"
#include "engine/net/fetch.h"
#include "engine/util/ascii.h"
#include "engine/util/json_depth.h"
#include "engine/util/unicode.h"
#include "engine/util/utf8.h"

namespace cloud {
namespace {

// Status 0 marks an error that did not come from a server reply, so it cannot be confused with the
// 409 that upload_then_post looks for.
SendError plain(std::string message) { return {std::move(message), 0, false}; }

// Subtracts what an abandoned attempt had counted, never below 0.
void take_back(Progress& progress, uint64_t counted) {
  // Several uploads change the counter at once, so the subtraction is retried until no other
  // thread has interfered; a failed exchange reloads `now`.
  uint64_t now = progress.done.load();
  while (!progress.done.compare_exchange_weak(now, now > counted ? now - counted : 0)) {
  }
}

// Turns hex digits into raw bytes, so "4a" gives the single byte 74. An odd length or a character
// that is not a hex digit gives an empty string.
std::string hex_to_bytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return {};
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

}  // namespace

// Names the walk leaves out: system clutter and unfinished temporary files. select_files asks
// before looking at the type, so a folder with such a name is skipped with all it contains.
bool skip_name(std::string_view name) {
  return util::ascii_equal_ci(name, "desktop.ini") || name == ".DS_Store" ||
         util::ascii_equal_ci(name, "thumbs.db") || name.starts_with("._") ||
         name.starts_with(".project.json.tmp-") || name.ends_with(".part");
}

// Returns the files to back up and, separately, the relative paths of those over the size limit. A
// folder that cannot be opened fails the whole selection, because a backup with a silent gap would
// look complete.
util::Result<std::pair<std::vector<LocalFile>, std::vector<std::string>>> select_files(
    const std::filesystem::path& project) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(project / "project.json", ec))
    return util::fail("Save the project first: a backup needs its folder.");
  std::vector<LocalFile> files;
  std::vector<std::string> too_big;
  auto add = [&](const std::filesystem::path& abs, std::string rel) {
    struct stat st {};
    // A file that vanished since the listing is left out without failing the backup.
    if (::lstat(abs.c_str(), &st) != 0) return;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > k_max_backup_file) {
      too_big.push_back(std::move(rel));
      return;
    }
    // A modification time of 0 or earlier becomes 0, which backup treats as unknown and never
    // matches against a cached hash.
    files.push_back(
        {std::move(rel), abs, size, st.st_mtim.tv_sec > 0 ? static_cast<uint64_t>(st.st_mtim.tv_sec) : 0});
  };
  std::vector<std::pair<std::filesystem::path, std::string>> stack = {{project, ""}};
  while (!stack.empty()) {
    auto [dir, prefix] = std::move(stack.back());
    stack.pop_back();
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) return util::fail("Could not read " + dir.string() + " (" + ec.message() + ").");
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) return util::fail("Could not read " + dir.string() + " (" + ec.message() + ").");
      const auto& entry = *it;
      std::error_code type_ec;
      const auto type = entry.symlink_status(type_ec).type();
      // Links are not followed, so the walk cannot leave the project or run in circles.
      if (type_ec || type == std::filesystem::file_type::symlink) continue;
      // The name goes into JSON, which needs valid UTF-8. The file itself is still opened through
      // its unchanged path.
      const std::string name = util::mended_utf8(entry.path().filename().string());
      if (skip_name(name)) continue;
      std::string rel = prefix.empty() ? name : prefix + "/" + name;
      if (type == std::filesystem::file_type::regular) {
        add(entry.path(), std::move(rel));
      } else if (type == std::filesystem::file_type::directory) {
        // These two exceptions hold only at the top level: a folder called "backups" deeper down
        // is included. From ".tembrix" just the thumbnail is taken.
        if (prefix.empty() && name == "backups") continue;
        if (prefix.empty() && name == ".tembrix") {
          const auto thumb = entry.path() / "thumbnail.json";
          std::error_code t_ec;
          if (std::filesystem::symlink_status(thumb, t_ec).type() == std::filesystem::file_type::regular)
            add(thumb, ".tembrix/thumbnail.json");
          continue;
        }
        stack.emplace_back(entry.path(), std::move(rel));
      }
    }
  }
  if (files.size() > k_max_backup_files)
    return util::fail(
        fmt::format("This project folder has {} files and a backup holds up to 4000. Move what isn't part of "
                    "the project out of "
                    "the folder, or clean up unused audio (File \u25b8 Clean Up).",
                    files.size()));
  // Directory order is arbitrary; sorting gives the same list for the same folder.
  std::stable_sort(files.begin(), files.end(),
                   [](const LocalFile& a, const LocalFile& b) { return a.rel < b.rel; });
  std::stable_sort(too_big.begin(), too_big.end());
  return std::make_pair(std::move(files), std::move(too_big));
}

// Hashes a file while adding the bytes read to `progress`, which may be null; then nothing is
// counted and it cannot be cancelled.
util::Result<std::string> sha256_file(const std::filesystem::path& file, Progress* progress) {
  if (progress != nullptr && progress->cancel.load()) return util::fail("Cancelled.");
  // Returning false makes the reader stop, which comes back as the error "stopped".
  auto got = net::sha256_file(file, [&](size_t n) {
    if (progress == nullptr) return true;
    progress->done.fetch_add(n);
    return !progress->cancel.load();
  });
  if (got) return got;
  if (got.error() == "stopped") return util::fail("Cancelled.");
  // The reader names the file as "cannot read <path>: <reason>".
  const std::string prefix = "cannot read " + file.string() + ": ";
  // Strips the path from the reader's message, as the new message names it already.
  const std::string reason =
      got.error().starts_with(prefix) ? got.error().substr(prefix.size()) : got.error();
  return util::fail("Could not read " + file.string() + " (" + reason + ").");
}

std::optional<SendError> cancelled(const Progress& progress) {
  if (progress.cancel.load()) return SendError{"Cancelled.", 499, false};
  return std::nullopt;
}

// Runs job(0) to job(n - 1) on at most three threads and returns the first error recorded. After a
// failure no new index is started, but jobs already running finish before the join. `job` is
// called from several threads at once, so what it touches must allow that.
std::optional<SendError> parallel(size_t n, const std::function<std::optional<SendError>(size_t)>& job) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex slot_mutex;
  std::optional<SendError> first;
  auto worker = [&] {
    for (;;) {
      if (stop.load()) return;
      // The atomic increment hands each index to exactly one worker.
      const size_t i = next.fetch_add(1);
      if (i >= n) return;
      if (auto error = job(i)) {
        stop.store(true);
        std::lock_guard lock(slot_mutex);
        if (!first) first = std::move(error);
        return;
      }
    }
  };
  std::vector<std::thread> threads;
  for (size_t t = 0; t < std::min<size_t>(n, 3); ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  return first;
}

// Streams a file from the disk as an upload's body, counting what it read into its own count
// and the shared progress; a cancel ends the body.
struct ProgressReader {
  std::FILE* file;
  Progress& progress;
  uint64_t counted = 0;

  std::optional<size_t> operator()(char* into, size_t room) {
    if (progress.cancel.load()) return std::nullopt;
    const size_t n = std::fread(into, 1, room, file);
    // A read error must end the upload as a failure; a short count alone would look like the end
    // of the file.
    if (std::ferror(file)) return std::nullopt;
    counted += n;
    progress.done.fetch_add(n);
    return n;
  }
};

// Uploads one file and returns nothing on success. A failure marked final will not go away by
// trying again, such as an unreadable or changed file; the others may be retried by send_missing.
std::optional<PutFailure> put_blob(const std::string& url, const std::filesystem::path& file,
                                   std::string_view sha, uint64_t size, Progress& progress) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) return PutFailure{true, "Could not read " + file.string() + " (" + std::strerror(errno) + ")."};
  struct stat st {};
  const uint64_t actual = ::fstat(fileno(in.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // The size was taken during selection and is declared to the server, so a file that has grown or
  // shrunk since is refused before any byte is sent.
  if (actual != size) return PutFailure{true, file.string() + " changed while it was being backed up."};
  net::HttpRequest request;
  request.method = "PUT";
  request.url = url;
  request.timeout = std::chrono::milliseconds(0);
  request.connect_timeout = std::chrono::seconds(20);
  request.stall_timeout = std::chrono::seconds(120);
  // The checksum header takes base64 of the raw digest, not of its hex text: 64 hex digits become
  // 32 bytes and then 44 characters.
  request.headers = {{"content-length", std::to_string(size)},
                     {"x-amz-checksum-sha256", base64::encode(hex_to_bytes(sha))}};
  ProgressReader reader{in.get(), progress};
  request.body_source_size = size;
  // Passed by reference so that `counted` is updated in this very object. A copy would leave it at
  // 0 and take_back would subtract nothing.
  request.body_source = std::ref(reader);
  auto got = net::exchange(request);
  if (!got) {
    // A retry reads the file from the start, so the bytes of this attempt are removed or they
    // would count twice.
    take_back(progress, reader.counted);
    return PutFailure{false, "The upload was interrupted (" + got.error() + ")."};
  }
  if (got->status == 200) return std::nullopt;
  take_back(progress, reader.counted);
  return PutFailure{got->status == 400, fmt::format("The upload was not accepted ({}).", got->status)};
}

// Asks the server which blobs it lacks and uploads those, returning their number and total size.
// `by_sha` tells where each hash can be read from disk.
Sent<std::pair<uint64_t, uint64_t>> send_missing(const Client& client, const std::vector<Blob>& blobs,
                                                 const std::map<std::string, std::filesystem::path>& by_sha,
                                                 Progress& progress) {
  auto needs = client.upload(blobs);
  if (!needs) return needs.error();
  uint64_t total = 0;
  for (const Need& n : *needs) total += n.size;
  // The counters are reset before the workers start, because they add to them at once.
  progress.stage = 1;
  progress.done = 0;
  progress.total = total;
  auto error = parallel(needs->size(), [&](size_t i) -> std::optional<SendError> {
    const Need& need = (*needs)[i];
    const auto file = by_sha.find(need.sha);
    if (file == by_sha.end()) return plain("The cloud asked for a file this backup does not have.");
    if (auto c = cancelled(progress)) return c;
    // Pauses that grow after each failed attempt. The third failure returns, so the index stays
    // within the array.
    constexpr int waits_ms[] = {400, 800, 1200};
    for (int attempt = 0;; ++attempt) {
      auto failed = put_blob(need.url, file->second, need.sha, need.size, progress);
      if (!failed) return std::nullopt;
      if (auto c = cancelled(progress)) return c;
      if (failed->final) return plain(failed->message + " Save the project and back up again.");
      std::this_thread::sleep_for(std::chrono::milliseconds(waits_ms[attempt]));
      if (attempt == 2)
        return plain(failed->message +
                     " Check your connection and back up again: what already uploaded is kept.");
      if (auto c = cancelled(progress)) return c;
    }
  });
  if (error) return *error;
  return std::make_pair(static_cast<uint64_t>(needs->size()), total);
}

// Uploads what is missing, then posts `body`. If the answer is 409, the server is asked again what
// it lacks and the post is repeated once; a second 409 goes to the caller. `uploaded` adds up both
// rounds.
Sent<nlohmann::json> upload_then_post(const Client& client, const std::vector<Blob>& blobs,
                                      const std::map<std::string, std::filesystem::path>& by_sha,
                                      std::string_view path, const nlohmann::json& body, Progress& progress,
                                      std::pair<uint64_t, uint64_t>& uploaded) {
  const auto round = [&]() -> std::optional<SendError> {
    auto sent = send_missing(client, blobs, by_sha, progress);
    if (!sent) return sent.error();
    uploaded.first += sent->first;
    uploaded.second += sent->second;
    return std::nullopt;
  };
  const auto post = [&] {
    progress.stage = 2;
    progress.done = 0;
    progress.total = 0;
    return client.request("POST", path, body);
  };
  if (auto e = round()) return *e;
  if (auto c = cancelled(progress)) return *c;
  auto posted = post();
  if (posted || posted.error().status != 409) return posted;
  if (auto e = round()) return *e;
  return post();
}

// Runs a whole backup in three stages: hashing, uploading, posting. Files over the limit do not
// stop it but are listed in the report.
Sent<BackupReport> backup(const Client& client, const std::filesystem::path& project, const std::string& name,
                          const std::optional<std::string>& note, Progress& progress) {
  auto selected = select_files(project);
  if (!selected) return plain(selected.error());
  auto& [files, too_big] = *selected;
  Notes notes = read_notes(project);
  if (notes.id.empty()) notes.id = new_id(project);

  const auto cached = [&](const LocalFile& f) -> const FileHash* {
    const auto it = notes.hashes.find(f.rel);
    // A stored hash is reused only if size and modification time both match, so an edit changing
    // either forces a new hash.
    if (f.mtime == 0 || it == notes.hashes.end() || it->second.size != f.size || it->second.mtime != f.mtime)
      return nullptr;
    return &it->second;
  };
  uint64_t to_hash = 0;
  // Only files without a usable hash count, so the bar covers the reading that will really happen.
  for (const auto& f : files)
    if (cached(f) == nullptr) to_hash += f.size;
  progress.stage = 0;
  progress.done = 0;
  progress.total = to_hash;
  std::map<std::string, FileHash> hashes;
  for (const auto& f : files) {
    if (auto c = cancelled(progress)) return *c;
    std::string sha;
    if (const FileHash* known = cached(f)) {
      sha = known->sha;
    } else {
      auto got = sha256_file(f.abs, &progress);
      if (!got) {
        // A cancel during hashing is reported with status 499 like the other cancels, not as a
        // read error.
        if (auto c = cancelled(progress)) return *c;
        return plain(got.error());
      }
      sha = *got;
    }
    hashes[f.rel] = {f.size, f.mtime, sha};
  }
  // The new map holds just the current files, so entries of deleted ones disappear. It is saved
  // before the upload, so a failed upload need not hash everything again.
  notes.hashes = hashes;
  (void)write_notes(project, notes);  // a cache: the backup goes on without it

  std::vector<Blob> blobs;
  std::map<std::string, std::filesystem::path> by_sha;
  nlohmann::json entries = nlohmann::json::array();
  uint64_t bytes = 0;
  for (const auto& f : files) {
    const std::string& sha = hashes[f.rel].sha;
    // Files with equal content share one blob but keep their own entries: two identical 10 MB
    // takes upload 10 MB, while `bytes` counts 20.
    if (by_sha.find(sha) == by_sha.end()) blobs.push_back({sha, f.size});
    by_sha[sha] = f.abs;
    entries.push_back({{"path", f.rel}, {"sha", sha}, {"size", f.size}});
    bytes += f.size;
  }
  nlohmann::json request = {{"files", std::move(entries)}, {"project", {{"id", notes.id}, {"name", name}}}};
  {
    std::ifstream in(project / ".tembrix" / "thumbnail.json", std::ios::binary);
    std::ostringstream buf;
    if (in) buf << in.rdbuf();
    const std::string text = buf.str();
    // The thumbnail is optional: if it is absent, over 24 KiB or not valid JSON, the backup goes
    // on without it.
    if (in && text.size() <= 24576) {
      auto thumb = util::read_json(text);
      if (!thumb.is_discarded()) request["project"]["thumb"] = std::move(thumb);
    }
  }
  if (note && !util::unicode_trim(*note).empty()) request["note"] = std::string(util::unicode_trim(*note));

  std::pair<uint64_t, uint64_t> uploaded{0, 0};
  auto saved = upload_then_post(client, blobs, by_sha, "/v1/cloud/snapshots", request, progress, uploaded);
  if (!saved) return saved.error();

  BackupReport report;
  report.project = notes.id;
  const auto& reply = *saved;
  // Reads a count from the reply, giving 0 when the key is absent or not an unsigned number, so an
  // unexpected reply does not fail a snapshot that was already accepted.
  const auto number = [&](const char* key) -> uint64_t {
    const auto it = reply.is_object() ? reply.find(key) : reply.end();
    return reply.is_object() && it != reply.end() && it->is_number_unsigned() ? it->get<uint64_t>() : 0;
  };
  if (reply.is_object() && reply.contains("snapshot") && reply["snapshot"].is_string())
    report.snapshot = reply["snapshot"].get<std::string>();
  report.used_bytes = number("used_bytes");
  report.cap_bytes = number("cap_bytes");
  report.too_big = too_big;
  report.files = files.size();
  report.bytes = bytes;
  report.uploaded = uploaded.first;
  report.uploaded_bytes = uploaded.second;
  // Reached only after the post succeeded, so a failed or cancelled run keeps the record of the
  // previous backup.
  notes.last_snapshot = report.snapshot;
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  notes.last_backup_at = secs > 0 ? static_cast<uint64_t>(secs) : 0;
  (void)write_notes(project, notes);
  return report;
}

}  // namespace cloud
