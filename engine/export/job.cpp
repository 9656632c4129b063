/*
 * Keeps the record of an export and lets other threads follow or cancel it. begin_export puts a
 * new job in the slot, the export reports its stage, progress and files to it, and finish stores
 * the outcome, whose presence is what marks the job as ended. The slot's mutex is taken before a
 * job's locks, and within a job the outcome lock comes before those for the end time and the
 * stage.
 */
#include "engine/export/job.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/engine/export_state.h"
#include "engine/export/mp3_encoder.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace export_ {

namespace {

constexpr std::string_view kAlreadyRunning =
    "an export is already running — follow it with export_status or stop it with export_cancel";

}  // namespace

Job::Job(std::string_view kind, std::uint64_t number)
    : started_(Clock::now()), kind_(kind), number_(number) {}

void Job::set_stage(std::string_view text, float progress) {
  set_progress(progress);
  std::lock_guard lock(stage_mutex_);
  if (stage_ != text) stage_.assign(text);
}

void Job::set_progress(float progress) noexcept {
  if (!(progress >= 0.0f)) progress = 0.0f;  // NaN counts as the start
  // Relaxed order is enough, since no other data is published through this value.
  progress_.store(std::min(progress, 1.0f), std::memory_order_relaxed);
}

std::string Job::stage() const {
  std::lock_guard lock(stage_mutex_);
  return stage_;
}

void Job::record_file(const std::string& path) {
  std::lock_guard lock(files_mutex_);
  files_.push_back(path);
}

std::vector<std::string> Job::files() const {
  std::lock_guard lock(files_mutex_);
  return files_;
}

void Job::finish(Outcome outcome) {
  // A cancel request seen here overrides even a successful outcome, so the finished files are
  // removed too.
  if (cancelled()) outcome = util::fail(std::string(kCancelled));
  if (!outcome) {
    std::vector<std::string> written;
    {
      std::lock_guard lock(files_mutex_);
      // Taken out under the lock and deleted outside it, so files() does not wait for the disk and
      // is empty from here on.
      written.swap(files_);
    }
    // The files first, then the folders made for them (deepest first), each while empty.
    for (const bool folders : {false, true}) {
      // Each pass follows the order of recording, so nested folders have to be recorded innermost
      // first, or the outer one is not yet empty when its turn comes.
      for (const std::string& path : written) {
        std::error_code ec;
        // symlink_status does not follow links, so a link to a folder counts as a file and only
        // the link is removed.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)) != folders) continue;
        std::filesystem::remove(path, ec);  // what cannot go stays, silently
      }
    }
  }
  {
    std::lock_guard lock(stage_mutex_);
    stage_.clear();
  }
  {
    std::lock_guard lock(end_mutex_);
    ended_ = Clock::now();
  }
  {
    std::lock_guard lock(outcome_mutex_);
    // Stored last: from here running() is false and a new export may begin, so the clean-up must
    // be over and the end time set.
    outcome_ = std::move(outcome);
  }
  finished_cv_.notify_all();
}

std::optional<Job::Outcome> Job::outcome() const {
  std::lock_guard lock(outcome_mutex_);
  return outcome_;
}

bool Job::running() const {
  std::lock_guard lock(outcome_mutex_);
  return !outcome_.has_value();
}

// False means the timeout passed first. A job that has already ended returns true at once.
bool Job::wait(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(outcome_mutex_);
  return finished_cv_.wait_for(lock, timeout, [&] { return outcome_.has_value(); });
}

nlohmann::json Job::status_locked() const {
  nlohmann::json out = nlohmann::json::object();
  // Held to the end, so that the state, error and result all describe the same moment.
  std::lock_guard outcome_lock(outcome_mutex_);
  out["job"] = number_;
  out["kind"] = std::string(kind_);
  Clock::time_point end = Clock::now();
  {
    std::lock_guard lock(end_mutex_);
    if (ended_) end = *ended_;
  }
  const double elapsed = std::max(0.0, std::chrono::duration<double>(end - started_).count());
  out["elapsed"] = util::round_to(elapsed, 2);
  out["progress"] = util::rounded(progress(), 3);
  {
    std::lock_guard lock(stage_mutex_);
    out["stage"] = stage_;
  }
  if (!outcome_) {
    out["state"] = cancelled() ? "cancelling" : "running";
  } else if (!*outcome_) {
    if (outcome_->error() == kCancelled) {
      out["state"] = "cancelled";
    } else {
      out["state"] = "failed";
      out["error"] = outcome_->error();
    }
  } else {
    out["state"] = "done";
    // Replaces the last reported value, which may have stopped short of 1.
    out["progress"] = 1;
    out["result"] = outcome_->value();
  }
  return out;
}

util::Result<std::shared_ptr<Job>> begin_export(engine::ExportState& slot, std::string_view kind) {
  // Held over both the check and the replacement, so two callers cannot both start a job. A
  // refused call uses up no number.
  std::lock_guard lock(slot.mutex);
  if (slot.current && slot.current->running()) return util::fail(std::string(kAlreadyRunning));
  const std::uint64_t number = slot.counter.fetch_add(1) + 1;
  slot.current = std::make_shared<Job>(kind, number);
  return slot.current;
}

nlohmann::json cancel_export(engine::ExportState& slot) {
  std::lock_guard lock(slot.mutex);
  if (slot.current && slot.current->running()) {
    // Only asks the job to stop; it stays current and running until its own finish call.
    slot.current->request_cancel();
    return {{"cancelling", true}, {"job", slot.current->number()}};
  }
  return {{"cancelling", false}, {"note", "no export is running"}};
}

nlohmann::json export_status(engine::ExportState& slot) {
  nlohmann::json out;
  {
    std::lock_guard lock(slot.mutex);
    if (slot.current) {
      out = slot.current->status_locked();
    } else {
      out = {{"state", "idle"}, {"progress", 0.0}};
    }
  }
  const bool mp3 = mp3_available();
  out["mp3_available"] = mp3;
  if (!mp3) out["mp3_note"] = std::string(kMp3Unavailable);
  return out;
}

}  // namespace export_
