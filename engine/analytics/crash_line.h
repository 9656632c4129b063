#pragma once
// The crash entry of "crash.jsonl", written without allocating or locking so that a
// fatal-signal handler can write it: the running client prepares everything that does not
// depend on the crash (the install id, the common properties as JSON fragments, the file's
// path), and the hook merges the crash's own fields in.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace analytics {

// The texts of one crash as borrowed views (fixed buffers in a signal handler).
struct CrashView {
  std::string_view location, in_app, message, thread, frames;
};

namespace detail {

struct PreparedCrash {
  std::string install_id;
  std::string dir;         // the analytics folder
  std::string crash_file;  // its crash.jsonl
  // The common properties in byte order of their keys: the key and its `"key":value` text.
  std::vector<std::pair<std::string, std::string>> fragments;
};

PreparedCrash prepare_crash(const std::string& dir, const std::string& install_id,
                            const std::string& version);

// The compact envelope of a "crash" event, ending in a line feed; 0 when it does not fit.
std::size_t crash_line_into(const PreparedCrash& prepared, const CrashView& crash, std::int64_t seconds,
                            std::int64_t nanoseconds, char* out, std::size_t cap) noexcept;
// Appends the entry to crash.jsonl unless the file is already over 64 KiB. Async-signal-safe.
void append_crash_line(const PreparedCrash& prepared, const CrashView& crash) noexcept;

// Writes the bytes to the file, created when missing (0666 before the mask); `mode` adds
// O_APPEND or O_TRUNC. Failures are ignored. Async-signal-safe.
void write_file(const char* path, int mode, std::string_view bytes) noexcept;

// Appends `text` as a JSON string (quotes, escapes). Returns false when it does not fit.
bool put_json_string(std::string_view text, char* out, std::size_t cap, std::size_t& n) noexcept;
bool put_raw(std::string_view text, char* out, std::size_t cap, std::size_t& n) noexcept;

}  // namespace detail
}  // namespace analytics
