#pragma once
// Background jobs that the process waits for before it ends: downloads and installs.
//
// A detached thread that still runs while the process exits races the libraries' own exit
// cleanup (OpenSSL frees its tables under a transfer in flight) and crashes the exit. Jobs
// started here are joined instead: at the end of main, or by the exit handler registered
// with the first job. Long jobs poll `stopping()` and give up once it is true.

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace util::background {
namespace detail {

struct Job {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

struct Jobs {
  std::mutex mutex;
  std::list<Job> list;
  std::atomic<bool> stopping{false};
  std::once_flag at_exit;
};

// Never destroyed: jobs may still ask for it while the process's statics go.
inline Jobs& jobs() {
  static Jobs* const all = new Jobs;
  return *all;
}

}  // namespace detail

// True once the process is ending.
inline bool stopping() noexcept { return detail::jobs().stopping.load(std::memory_order_acquire); }

// Asks every job to stop and waits for each. Jobs started afterwards are refused.
inline void stop_all() noexcept {
  detail::Jobs& all = detail::jobs();
  all.stopping.store(true, std::memory_order_release);
  std::list<detail::Job> running;
  {
    std::lock_guard lock(all.mutex);
    running.swap(all.list);
  }
  for (detail::Job& job : running) {
    if (job.thread.get_id() == std::this_thread::get_id()) {
      job.thread.detach();  // a job that ends the process cannot wait for itself
    } else if (job.thread.joinable()) {
      job.thread.join();
    }
  }
}

// Runs `fn` on a thread of its own named `name`. The system's error text when it refused the
// thread, or an empty text when the process is ending; `fn` then never runs.
inline std::optional<std::string> start_or_error(const char* name, std::function<void()> fn) {
  detail::Jobs& all = detail::jobs();
  std::call_once(all.at_exit, [] { std::atexit([] { stop_all(); }); });
  std::list<detail::Job> finished;
  std::lock_guard lock(all.mutex);
  if (stopping()) return std::string();
  for (auto it = all.list.begin(); it != all.list.end();) {
    auto next = std::next(it);
    if (it->done->load(std::memory_order_acquire)) finished.splice(finished.end(), all.list, it);
    it = next;
  }
  for (detail::Job& job : finished) job.thread.join();  // already at their ends
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([name, fn = std::move(fn), done] {
      // Linux keeps 15 characters of a thread's name: a longer name is cut there.
      char cut[16] = {};
      std::strncpy(cut, name, sizeof cut - 1);
      pthread_setname_np(pthread_self(), cut);
      fn();
      done->store(true, std::memory_order_release);
    });
    all.list.push_back(detail::Job{std::move(thread), std::move(done)});
  } catch (const std::system_error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// Runs `fn` on a thread of its own named `name`. False when the process is ending or no thread
// could be started; `fn` then never runs.
inline bool start(const char* name, std::function<void()> fn) {
  return !start_or_error(name, std::move(fn)).has_value();
}

}  // namespace util::background
