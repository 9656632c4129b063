/*
 * Runs a command on its own thread and gives the caller a bounded wait for it; the shared job
 * record carries the outcome back to that caller and to later status calls. A job counts as ended
 * once its outcome is set, and everything here decides by that. Cancelling only raises a flag that
 * the render has to notice. The list, the threads, the counter and the stopping flag are guarded
 * by `mutex_`; where both locks are held, `mutex_` is taken before a job's own mutex.
 */
#include "engine/engine/render_jobs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/thread_name.h"
#include "engine/util/job_stop.h"

namespace engine {

// Owned jointly by the job list, the thread entry, the running thread and the waiting caller, so
// dropping it from the list never pulls it from under a render. The number and command are set
// before the thread starts and stay fixed, so they are read without the mutex.
struct RenderJob {
  std::uint64_t number = 0;
  std::string command;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  util::JobStop stop;
  std::mutex mutex;  // guards outcome and ended
  std::condition_variable finished;
  std::optional<util::Result<std::string>> outcome;
  std::optional<std::chrono::steady_clock::time_point> ended;
};

namespace {

// Finished jobs kept for render_status beside the running ones.
constexpr std::size_t k_kept_finished = 8;

// Takes the job's mutex itself, so the caller must not hold it. The time runs on until the job
// ends and is rounded to hundredths: 1.2367 s becomes 123.67, then 124, then 1.24.
nlohmann::json job_record(RenderJob& job) {
  std::lock_guard lock(job.mutex);
  const auto until = job.ended.value_or(std::chrono::steady_clock::now());
  const double seconds = std::chrono::duration<double>(until - job.started).count();
  nlohmann::json out{{"job", job.number},
                     {"command", job.command},
                     {"seconds", std::round(std::max(seconds, 0.0) * 100.0) / 100.0}};
  const bool cancelled = job.stop.requested.load(std::memory_order_acquire);
  if (!job.outcome) {
    out["state"] = cancelled ? "cancelling" : "running";
  } else if (job.outcome->ok()) {
    out["state"] = "done";
    // With exceptions off, an answer that is not JSON gives a discarded value instead of throwing.
    out["result"] = nlohmann::json::parse(job.outcome->value(), nullptr, false);
  } else {
    // Both tests are needed: a job that failed for its own reason just before the cancel arrived
    // still reads as failed.
    out["state"] = cancelled && job.outcome->error() == k_render_cancelled ? "cancelled" : "failed";
    out["error"] = job.outcome->error();
  }
  return out;
}

}  // namespace

bool render_cancelled() noexcept { return util::stop_requested(); }

RenderJobs::~RenderJobs() { stop(); }

util::Result<std::string> RenderJobs::run(Engine& engine, std::string_view name, nlohmann::json args,
                                          std::chrono::milliseconds wait) {
  auto job = std::make_shared<RenderJob>();
  job->command = std::string(name);
  std::string note = "still rendering: follow with render_status, stop with render_cancel";
  if (const auto path = args.find("path"); args.is_object() && path != args.end() && path->is_string())
    note += "; " + path->get<std::string>() + " is written when the job ends";
  {
    // Held until the thread is in `threads_`, so a concurrent stop() either finds this job there
    // or has already set `stopping_`.
    std::lock_guard lock(mutex_);
    if (stopping_) return util::fail("the engine is stopping");
    // Threads of jobs that have ended are joined here, so they never pile up.
    for (auto it = threads_.begin(); it != threads_.end();) {
      bool ended = false;
      {
        std::lock_guard job_lock(it->second->mutex);
        ended = it->second->outcome.has_value();
      }
      if (ended) {
        // The join is brief: the outcome is the last thing the thread stores, and the job's mutex
        // is free again by now.
        it->first.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
    // The new job is not in the list yet. With 10 finished and 2 running, the two oldest finished
    // ones go and 10 stay.
    std::size_t finished = 0;
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it) {
      std::lock_guard job_lock((*it)->mutex);
      if ((*it)->outcome) ++finished;
    }
    // The oldest finished ones go first.
    for (auto it = jobs_.begin(); it != jobs_.end() && finished > k_kept_finished;) {
      bool gone = false;
      {
        std::lock_guard job_lock((*it)->mutex);
        gone = (*it)->outcome.has_value();
      }
      if (gone) {
        it = jobs_.erase(it);
        --finished;
      } else {
        ++it;
      }
    }
    job->number = ++counter_;
    jobs_.push_back(job);
    try {
      threads_.emplace_back(
          std::thread([&engine, job, name = job->command, args = std::move(args)]() mutable {
            name_this_thread("tembrix-render");
            util::set_job_stop(&job->stop);
            // Stands as the outcome if the command throws; an exception leaving the thread
            // function would end the process.
            util::Result<std::string> outcome = util::fail("the render stopped unexpectedly");
            try {
              outcome = engine.command_text(name, std::move(args));
            } catch (...) {
            }
            // A failure after the cancel, or a result some pass cut short, is the cancel.
            if ((!outcome && job->stop.requested.load(std::memory_order_acquire)) ||
                job->stop.seen.load(std::memory_order_acquire))
              outcome = util::fail(std::string(k_render_cancelled));
            util::set_job_stop(nullptr);
            {
              // Outcome and end time are set under one lock, so job_record() sees both or neither.
              std::lock_guard job_lock(job->mutex);
              job->outcome = std::move(outcome);
              job->ended = std::chrono::steady_clock::now();
            }
            job->finished.notify_all();
          }),
          job);
    } catch (const std::system_error& e) {
      // `mutex_` is still held, so the last entry is this job. Its number stays used.
      jobs_.pop_back();
      return util::fail(std::string("cannot start the render: ") + e.what());
    }
  }
  std::unique_lock job_lock(job->mutex);
  // The outcome is tested before any waiting, so a job that has already ended answers at once. The
  // answer is copied, leaving the original for render_status.
  if (job->finished.wait_for(job_lock, wait, [&] { return job->outcome.has_value(); })) return *job->outcome;
  job_lock.unlock();
  return answer_text(nlohmann::json{
      {"job", job->number}, {"state", "running"}, {"command", job->command}, {"note", std::move(note)}});
}

util::Result<nlohmann::json> RenderJobs::status(std::optional<std::uint64_t> number) {
  std::vector<std::shared_ptr<RenderJob>> jobs;
  {
    // Only the pointers are copied under the lock, so building records and parsing results does
    // not hold up new jobs.
    std::lock_guard lock(mutex_);
    jobs = jobs_;
  }
  if (number) {
    for (const auto& job : jobs)
      if (job->number == *number) return job_record(*job);
    return util::fail("there is no render job " + std::to_string(*number));
  }
  nlohmann::json list = nlohmann::json::array();
  for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) list.push_back(job_record(**it));
  return nlohmann::json{{"jobs", std::move(list)}};
}

nlohmann::json RenderJobs::cancel(std::optional<std::uint64_t> number) {
  std::vector<std::shared_ptr<RenderJob>> jobs;
  {
    std::lock_guard lock(mutex_);
    jobs = jobs_;
  }
  nlohmann::json cancelling = nlohmann::json::array();
  for (const auto& job : jobs) {
    if (number && job->number != *number) continue;
    // Held across the test and the store, so the job cannot publish its outcome in between.
    std::lock_guard job_lock(job->mutex);
    if (job->outcome) continue;
    job->stop.requested.store(true, std::memory_order_release);
    cancelling.push_back(job->number);
  }
  nlohmann::json out{{"cancelling", cancelling}};
  if (cancelling.empty())
    out["note"] = number ? "that render job is not running" : "no render job is running";
  return out;
}

void RenderJobs::stop(const std::function<void()>* pump) {
  std::vector<std::pair<std::thread, std::shared_ptr<RenderJob>>> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Swapping the threads out lets the waits and joins below run without `mutex_`. A second call
    // finds none left and returns at once.
    threads.swap(threads_);
  }
  // Every job is flagged before the first wait, so they wind down side by side instead of one
  // after another.
  for (auto& [thread, job] : threads) job->stop.requested.store(true, std::memory_order_release);
  for (auto& entry : threads) {
    // Named, not a structured binding: clang 14 (the fuzz build) cannot capture a binding.
    const std::shared_ptr<RenderJob>& job = entry.second;
    for (;;) {
      std::unique_lock job_lock(job->mutex);
      if (job->finished.wait_for(job_lock, std::chrono::milliseconds(10),
                                 [&] { return job->outcome.has_value(); }))
        break;
      // Released before the pump runs, as the job needs this mutex to publish its outcome.
      job_lock.unlock();
      if (pump != nullptr && *pump) (*pump)();
    }
    entry.first.join();
  }
}

}  // namespace engine
