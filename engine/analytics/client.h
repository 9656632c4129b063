#pragma once
// The process-wide analytics client. `track` hands an event to the worker thread
// "tembrix-analytics", which appends it to the queue on disk and sends the queue in batches of
// at most 50 entries `flush_after` after the first pending event, repeating a failed send every
// `retry_after`. Nothing is ever shown to the user and no failure is visible: data that could
// not be sent stays queued.
//
// `track`, `flush`, `shutdown`, `stop_and_forget` and `hold_sending`: any thread. `track` never
// blocks on the network or the disk (a lock held only to pass the event on).

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/analytics/event.h"
#include "engine/analytics/queue.h"

namespace analytics {

namespace detail {
struct Channel;
struct PreparedCrash;
}  // namespace detail

// POST through the program's HTTP client with "Content-Type: application/json"; a status of
// 400 or above is a failure. `limit` bounds each request as a whole.
class Http : public Transport {
 public:
  explicit Http(std::chrono::milliseconds limit = std::chrono::milliseconds(4000)) : limit_(limit) {}
  util::Status post(const std::string& url, const std::string& body) override;

 private:
  std::chrono::milliseconds limit_;
};

class Client {
 public:
  Client(Options options, std::shared_ptr<Transport> transport);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts or resumes recording for the install id: the same id only re-enables; another id
  // replaces the worker. Moves "crash.jsonl" aside for the new worker to queue.
  void start(const std::string& install_id);
  // Records one event (dropped while disabled; a feature_used event of the same feature,
  // detail and route within 10 s of the last is dropped too).
  void track(Event event);
  // Asks the worker to send now; true when there is no worker or it answered within the limit.
  bool flush(std::chrono::milliseconds limit);
  // Records app_quit with the session's minutes, flushes within the limit, stops the worker.
  void shutdown(std::chrono::milliseconds limit);
  // Stops recording and deletes every local file of the client (sharing turned off).
  void stop_and_forget();
  // While held, events are queued on disk but nothing is sent: the user has not answered the
  // first-run notice yet. Released, the next flush or tick sends what waited.
  void hold_sending(bool hold);
  // Appends a crash entry to "crash.jsonl" while enabled and running (the crash hook's path,
  // usable from a fatal-signal handler).
  void record_panic(const analytics::insight::CrashInfo& info);
  // Builds the crash entry's common properties afresh from the current context, so a crash
  // carries the screen the frame loop reported after the start. Called when that changes.
  void refresh_crash_context();

  bool enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool running() const;
  const Options& options() const { return options_; }

  // The crash hook's view of the running state; null while there is none.
  const detail::PreparedCrash* prepared_crash() const { return prepared_.load(std::memory_order_acquire); }

 private:
  struct Worker {
    std::shared_ptr<detail::Channel> channel;
    std::string install_id;
  };

  void publish_crash_target(const std::string* install_id);

  Options options_;
  std::chrono::steady_clock::time_point started_;
  std::shared_ptr<Transport> transport_;
  mutable std::mutex worker_lock_;
  std::optional<Worker> worker_;
  std::mutex feature_lock_;
  std::map<std::string, std::chrono::steady_clock::time_point> feature_times_;
  std::atomic<bool> enabled_{false};
  std::shared_ptr<std::atomic<bool>> held_;
  std::shared_ptr<std::atomic<std::uint64_t>> generation_;
  // Held while a worker told to forget decides and deletes, and while a new worker's generation
  // is taken, so a deletion decided before a restart never lands on the new worker's files.
  std::shared_ptr<std::mutex> folder_lock_;
  std::atomic<const detail::PreparedCrash*> prepared_{nullptr};
};

// The process-wide client: the first call makes it, later calls return it unchanged.
Client& init_global(Options options, std::shared_ptr<Transport> transport);
// The process-wide client, or null before init_global.
Client* global_client();

}  // namespace analytics
