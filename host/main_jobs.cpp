#include "host/main_jobs.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "native/ah.h"

namespace host {
namespace {

struct Queue {
  std::mutex mutex;  // held only to append or take one job, never while a job runs
  std::deque<std::function<void()>> jobs;
};

Queue& main_jobs() {
  static Queue* q = new Queue();  // lives for the process; jobs may be queued at exit
  return *q;
}

struct Waker {
  std::mutex mutex;  // held while the waker is called, so that it is not removed meanwhile
  std::function<void()> wake;
};

Waker& main_waker() {
  static Waker* w = new Waker();
  return *w;
}

}  // namespace

bool on_main_thread() { return ah_is_main_thread() != 0; }

void main_job_dropped() {
  std::fputs("tembrix-host: main-thread job was dropped without running\n", stderr);
  std::abort();
}

void queue_main_job(std::function<void()> job) {
  if (ah_is_initialized() == 0) {
    std::fputs("tembrix-host: run_on_main() called before init()\n", stderr);
    std::abort();
  }
  {
    std::lock_guard lock(main_jobs().mutex);
    main_jobs().jobs.push_back(std::move(job));
  }
  // Not checked: the engine's main pump drains the same queue.
  (void)ah_call_on_main(&main_trampoline, nullptr);
  Waker& waker = main_waker();
  std::lock_guard lock(waker.mutex);
  if (waker.wake) waker.wake();
}

void set_main_waker(std::function<void()> wake) {
  Waker& waker = main_waker();
  std::lock_guard lock(waker.mutex);
  waker.wake = std::move(wake);
}

void drain_main_calls() {
  if (!on_main_thread()) return;
  // A job that runs the message loop (an editor gesture pausing between its events) must not
  // start the jobs queued after it: they run when it has ended, in queue order.
  static bool draining = false;  // main thread only
  if (draining) return;
  draining = true;
  struct Clear {
    ~Clear() { draining = false; }
  } clear;
  for (;;) {
    std::function<void()> job;
    {
      std::lock_guard lock(main_jobs().mutex);
      if (main_jobs().jobs.empty()) return;
      job = std::move(main_jobs().jobs.front());
      main_jobs().jobs.pop_front();
    }
    job();
  }
}

void main_trampoline(void* ctx) {
  (void)ctx;
  drain_main_calls();
}

}  // namespace host
