#pragma once
// The status record of one export: what it is doing, how far it is, the files it wrote, its
// cancel flag and, once ended, its outcome. Shared by the export slot, the thread running
// the export and every status reader.
//
// Lock order: a job's outcome lock before its end or stage lock; the files lock alone.
// Progress and the cancel flag are atomics read and written without a lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine/export_state.h"
#include "engine/util/job_stop.h"
#include "engine/util/result.h"

namespace export_ {

inline constexpr std::string_view kCancelled = "export cancelled";

class Job {
 public:
  using Clock = std::chrono::steady_clock;
  using Outcome = util::Result<nlohmann::json>;

  Job(std::string_view kind, std::uint64_t number);

  std::string_view kind() const noexcept { return kind_; }
  std::uint64_t number() const noexcept { return number_; }

  // Any thread. Progress clamped to 0..1; the text replaced only when it differs.
  void set_stage(std::string_view text, float progress);
  // Any thread; a plain atomic store.
  void set_progress(float progress) noexcept;
  float progress() const noexcept { return progress_.load(std::memory_order_relaxed); }
  std::string stage() const;
  // Any thread: remember a written file, or a folder made for one, so that a failed or
  // cancelled job removes it (a folder only while empty).
  void record_file(const std::string& path);
  std::vector<std::string> files() const;

  void request_cancel() noexcept { cancel_.store(true, std::memory_order_relaxed); }
  // export_cancel asked, or, on the thread running it, the render job it runs in was cancelled.
  bool cancelled() const noexcept {
    return cancel_.load(std::memory_order_relaxed) || util::stop_requested();
  }
  const std::atomic<bool>& cancel_flag() const noexcept { return cancel_; }

  // Called once, when the run has returned. A set cancel flag turns any outcome into
  // "export cancelled"; an error outcome removes every recorded file.
  void finish(Outcome outcome);
  // A copy of the outcome; none while the job runs.
  std::optional<Outcome> outcome() const;
  bool running() const;
  // Blocks the calling thread until the job has finished, or the timeout passed; true when
  // it finished. For callers that start a background export and must wait for it.
  bool wait(std::chrono::milliseconds timeout) const;

  // The job's part of the status object (the caller holds the slot's lock).
  nlohmann::json status_locked() const;

 private:
  const Clock::time_point started_;
  const std::string_view kind_;
  const std::uint64_t number_;
  mutable std::mutex stage_mutex_;
  std::string stage_ = "Preparing";
  mutable std::mutex outcome_mutex_;
  mutable std::condition_variable finished_cv_;
  std::optional<Outcome> outcome_;
  mutable std::mutex files_mutex_;
  std::vector<std::string> files_;
  mutable std::mutex end_mutex_;
  std::optional<Clock::time_point> ended_;
  std::atomic<float> progress_{0.0f};
  std::atomic<bool> cancel_{false};
};

// The export slot's operations. Any thread; only short locks, never waiting for a job.
// A new job, or "an export is already running …" while one runs; `kind` ("mix", "stems" or
// "targets") must outlive the job.
util::Result<std::shared_ptr<Job>> begin_export(engine::ExportState& slot, std::string_view kind);
// The reply of export_cancel.
nlohmann::json cancel_export(engine::ExportState& slot);
// The reply of export_status; the user interface's frame loop reads it too.
nlohmann::json export_status(engine::ExportState& slot);

}  // namespace export_
