#pragma once
// The files of the analytics folder and what the worker does with them: "queue.jsonl" (batch
// entries waiting to be sent, at most `max_queue` lines, replaced through queue.tmp),
// "crash.jsonl" (the crash hook's entries) and crash.prev (those of earlier runs, moved aside
// at start), and "state.json" ({"day": <days since 1970>} of the last daily-active event).
// Every file failure is ignored: an unreadable file reads as empty and unsent data stays.
// Called on the worker thread, and by stop_and_forget to delete everything.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/util/result.h"

namespace analytics {

// How batches leave the machine; any implementation of post can stand in for the HTTP one.
class Transport {
 public:
  virtual ~Transport() = default;
  virtual util::Status post(const std::string& url, const std::string& body) = 0;
};

// The client's settings.
struct Options {
  std::filesystem::path dir;  // the analytics folder
  std::string endpoint;       // the batch endpoint, path "/batch/"
  std::string api_key;        // the service's project key, sent in every batch
  std::string app_version;
  std::chrono::milliseconds flush_after{30000};
  std::chrono::milliseconds retry_after{300000};
  std::size_t max_queue = 500;

  // The endpoint and key of this build's configuration, or `TEMBRIX_ANALYTICS_URL`; the flush
  // interval 30 s, or `TEMBRIX_ANALYTICS_FLUSH_S` seconds.
  static Options make(std::filesystem::path dir, std::string app_version);
};

// This build's version text.
std::string_view build_version();

std::filesystem::path queue_path(const Options& options);            // queue.jsonl
std::filesystem::path crash_path(const std::filesystem::path& dir);  // crash.jsonl
std::filesystem::path crash_prev_path(const std::filesystem::path& dir);

// The non-blank lines of a UTF-8 file (a CR before LF dropped); missing, unreadable or
// not UTF-8: none.
std::vector<std::string> read_lines(const std::filesystem::path& file);
// Replaces the file with the lines through its ".tmp" sibling; no lines: the file is removed.
void write_lines(const std::filesystem::path& file, const std::vector<std::string>& lines);
// Appends the values' compact texts, keeping the newest `max_queue` lines.
void queue_append(const std::filesystem::path& file, const std::vector<nlohmann::json>& values,
                  std::size_t max_queue);
// Sends the queue in batches of at most 50 entries; a failed post stops and keeps the rest
// (that batch included). Lines that are not JSON are dropped unsent. `still_owner`, when given,
// is asked before the file is rewritten after a post: a worker replaced meanwhile leaves the
// files to its successor.
bool send_queue(const Options& options, Transport& transport, const std::function<bool()>& still_owner = {});
// Queues a "daily_active" entry unless "state.json" already names today; true when it queued.
bool check_daily_active(const Options& options, const std::string& install_id,
                        std::chrono::system_clock::time_point now);
// Removes every file of the client, then the folder if that leaves it empty.
void remove_local_data(const std::filesystem::path& dir);

}  // namespace analytics
