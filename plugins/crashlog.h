#pragma once
// The plugin crash log "plugin-crashes.json": which plugins crashed their helper process,
// how often, and how many of their loads crashed in a row (two or more hold a track's
// plugin back). One shared object per program; any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace plugins::crashlog {

struct Entry {
  std::uint32_t crashes = 0;
  std::uint32_t load_crashes_in_a_row = 0;
  std::uint64_t last = 0;  // seconds since 1970
  std::string last_detail;
};

}  // namespace plugins::crashlog

namespace model::codec {
struct RecordDesc;
}

namespace plugins::crashlog {

// The table of an entry's JSON form (crashlog.cpp).
const model::codec::RecordDesc& record_desc(const Entry*);

class CrashLog {
 public:
  // Never fails: a missing or unreadable file is an empty log.
  static std::shared_ptr<CrashLog> open(std::filesystem::path path);

  Entry get(std::string_view uid);
  void record_crash(std::string_view uid, bool during_load, std::string_view detail);
  void record_loaded(std::string_view uid);

 private:
  explicit CrashLog(std::filesystem::path path) : path_(std::move(path)) {}
  // Writes the whole map, under the caller's lock; errors are silent: the map keeps the change
  // for the next save.
  void save(const std::lock_guard<std::mutex>& held);

  std::filesystem::path path_;
  std::mutex mutex_;  // guards the map and the file's writes
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace plugins::crashlog
