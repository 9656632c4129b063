/*
 * Keeps a project's cloud record in .tembrix/cloud.json: its id, its last backup, the automatic
 * backup switch and the cached file hashes. read_notes() treats a missing or damaged record as
 * empty, and an empty id is how callers such as set_auto() see that there is none yet.
 * write_notes() replaces the file as a whole through a temporary one. new_id() makes ids that fit
 * what valid_project_id() accepts on the next read.
 */
#include "engine/cloud/notes.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/cloud/cloud_call.h"
#include "engine/net/fetch.h"
#include "engine/platform/temp_file.h"
#include "engine/util/utf8.h"

namespace cloud {
namespace {

// Keeps ids apart when one process makes two for the same folder within one clock tick.
std::atomic<uint64_t> id_counter{0};
std::mutex write_mutex;

// Unknown members are skipped, but a known one of the wrong type rejects the record. For the two
// "last" members null means the same as absent.
std::optional<Notes> parse_notes(const std::string& text) {
  const auto j = parse_unique(text);
  if (!j.is_object()) return std::nullopt;
  Notes n;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& key = it.key();
    const auto& v = *it;
    if (key == "id") {
      if (!v.is_string()) return std::nullopt;
      n.id = v.get<std::string>();
    } else if (key == "last_snapshot") {
      if (v.is_string())
        n.last_snapshot = v.get<std::string>();
      else if (!v.is_null())
        return std::nullopt;
    } else if (key == "last_backup_at") {
      if (v.is_number_unsigned())
        n.last_backup_at = v.get<uint64_t>();
      else if (!v.is_null())
        return std::nullopt;
    } else if (key == "auto") {
      if (!v.is_boolean()) return std::nullopt;
      n.auto_backup = v.get<bool>();
    } else if (key == "hashes") {
      if (!v.is_object()) return std::nullopt;
      for (auto h = v.begin(); h != v.end(); ++h) {
        const auto& e = *h;
        // Each entry is [size, mtime, digest], for example "audio/a.wav": [1024, 17, "ab12"]. One
        // malformed entry drops the whole record, not just itself.
        if (!e.is_array() || e.size() != 3 || !e[0].is_number_unsigned() || !e[1].is_number_unsigned() ||
            !e[2].is_string())
          return std::nullopt;
        n.hashes[h.key()] = {e[0].get<uint64_t>(), e[1].get<uint64_t>(), e[2].get<std::string>()};
      }
    }
  }
  return n;
}

}  // namespace

bool valid_project_id(std::string_view id) {
  // The size test comes first, so front() is not called on an empty id.
  if (id.size() < 8 || id.size() > 64 || id.front() == '-') return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-')) return false;
  return true;
}

Notes read_notes(const std::filesystem::path& project) {
  std::ifstream in(project / ".tembrix" / "cloud.json", std::ios::binary);
  if (!in) return {};
  std::ostringstream buf;
  buf << in.rdbuf();
  auto notes = parse_notes(buf.str());
  // A record without an id fails here too, since an empty id is shorter than 8; its hashes go with
  // it.
  if (!notes || !valid_project_id(notes->id)) return {};
  return *notes;
}

std::string write_error(const std::filesystem::path& path, const std::error_code& error) {
  return "Could not write " + path.string() + " (" + error.message() + ").";
}

util::Status write_notes(const std::filesystem::path& project, const Notes& notes) {
  const auto folder = project / ".tembrix";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return util::fail(write_error(folder, ec));
  nlohmann::ordered_json j;
  j["id"] = notes.id;
  if (notes.last_snapshot) j["last_snapshot"] = *notes.last_snapshot;
  if (notes.last_backup_at) j["last_backup_at"] = *notes.last_backup_at;
  j["auto"] = notes.auto_backup;
  j["hashes"] = nlohmann::ordered_json::object();
  // The order must match what parse_notes() expects.
  for (const auto& [rel, h] : notes.hashes) j["hashes"][rel] = {h.size, h.mtime, h.sha};
  const auto file = folder / "cloud.json";
  auto temp = file;
  // Gives "cloud.json.tmp-4242" for process 4242, so two processes do not write the same
  // temporary. It sits in the same folder because a rename cannot cross file systems.
  temp.replace_extension("json.tmp-" + std::to_string(getpid()));
  const auto failed = [&](const std::string& reason) {
    return util::fail("Could not write " + file.string() + " (" + reason + ").");
  };
  // Replaced whole by one rename: a reader sees the old record or the new one. The temporary
  // name is the same for every thread, so this process's writes take turns.
  std::lock_guard lock(write_mutex);
  if (auto st = platform::write_temporary(temp, j.dump()); !st) return failed(st.error());
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    // A separate code, so that the clean-up does not overwrite the reason in `ec` reported below.
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return failed(ec.message());
  }
  return {};
}

util::Status set_auto(const std::filesystem::path& project, bool on) {
  Notes notes = read_notes(project);
  // The first switch, on or off, gives the project its id, because a record without one would be
  // read back as empty.
  if (notes.id.empty()) notes.id = new_id(project);
  notes.auto_backup = on;
  return write_notes(project, notes);
}

std::string new_id(const std::filesystem::path& folder) {
  std::string bytes = util::mended_utf8(folder.string());
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // A clock set before 1970 counts as 0. The loops append each number lowest byte first, with a
  // fixed width.
  unsigned __int128 t = nanos > 0 ? static_cast<unsigned __int128>(nanos) : 0;
  for (int i = 0; i < 16; ++i) bytes += static_cast<char>(static_cast<uint8_t>(t >> (8 * i)));
  const auto pid = static_cast<uint32_t>(getpid());
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(static_cast<uint8_t>(pid >> (8 * i)));
  const uint64_t count = id_counter.fetch_add(1);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>(static_cast<uint8_t>(count >> (8 * i)));
  // The counter's address adds a value that differs between runs where the system randomizes load
  // addresses.
  char address[32];
  std::snprintf(address, sizeof address, "0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&id_counter)));
  bytes += address;
  // 20 characters are within the 8 to 64 that valid_project_id() allows, and 20 hex digits still
  // hold 80 bits.
  return net::sha256_hex(bytes).substr(0, 20);
}

}  // namespace cloud
