#pragma once
// Carrying work onto the process main thread (JUCE's message thread) and its answer back.
// Any thread may call run_on_main; it waits until the main thread has run the job, either
// through the callback posted into the message loop or through the engine's main pump.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace host {

// Queues `job`, posts the trampoline and wakes the main thread; the job runs at the next
// drain. Any thread.
void queue_main_job(std::function<void()> job);

// What wakes a main thread that sleeps in an event wait of its own (a window's) rather than in
// the message loop: called after every job is queued, from the queuing thread. None by default;
// an empty function removes it. Any thread.
void set_main_waker(std::function<void()> wake);

// Main thread: runs every queued job, in the order queued, including jobs queued while it
// runs. Elsewhere returns at once.
void drain_main_calls();

// The callback posted into the message loop: drains the queue.
void main_trampoline(void* ctx);

bool on_main_thread();

// Stops the caller: a queued job was dropped without running, so its answer never comes.
[[noreturn]] void main_job_dropped();

// Runs `fn` on the main thread and returns its value; inline when already there. A failure
// (exception) inside the job is raised again in the caller. Never on the audio thread.
template <class F>
auto run_on_main(F&& fn) -> std::invoke_result_t<F> {
  using T = std::invoke_result_t<F>;
  if (on_main_thread()) return fn();
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answer = promise->get_future();
  queue_main_job([promise, f = std::forward<F>(fn)]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        f();
        promise->set_value();
      } else {
        promise->set_value(f());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  });
  try {
    return answer.get();
  } catch (const std::future_error& e) {
    if (e.code() != std::future_errc::broken_promise) throw;
    main_job_dropped();
  }
}

}  // namespace host
