#include "engine/engine/io_requests.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/engine/io_shared.h"
#include "engine/engine/thread_name.h"
#include "engine/io_driver/io_fail.h"

namespace io {

struct RequestQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Request> requests;
  bool closed = false;        // the thread has ended
  bool senders_gone = false;  // no sending end is left
};

// Shared by all copies of one RequestSender; the last copy to go tells the thread.
struct SendingEnd {
  std::shared_ptr<RequestQueue> queue;

  explicit SendingEnd(std::shared_ptr<RequestQueue> q) : queue(std::move(q)) {}
  SendingEnd(const SendingEnd&) = delete;
  SendingEnd& operator=(const SendingEnd&) = delete;
  ~SendingEnd() {
    {
      std::lock_guard lock(queue->mutex);
      queue->senders_gone = true;
    }
    queue->ready.notify_one();
  }
};

RequestSender::RequestSender(std::shared_ptr<RequestQueue> queue)
    : end_(queue ? std::make_shared<SendingEnd>(std::move(queue)) : nullptr) {}

bool RequestSender::send(Request request) const {
  if (!end_) return false;
  RequestQueue& queue = *end_->queue;
  {
    std::lock_guard lock(queue.mutex);
    if (queue.closed) return false;
    queue.requests.push_back(std::move(request));
  }
  queue.ready.notify_one();
  return true;
}

void RequestSender::stop() const { send(Request{Stop{}}); }

namespace {

// Answers one request; false for Stop. A reply nobody waits for any more is simply dropped.
bool serve(Request& request) {
  return std::visit(
      [](auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Stop>) {
          return false;
        } else if constexpr (std::is_same_v<T, Configure>) {
          r.reply.set_value(util::fail(std::string(io_driver::io_fail::k_no_output_device)));
        } else if constexpr (std::is_same_v<T, ControlPanel>) {
          r.reply.set_value(util::fail(std::string(io_driver::io_fail::k_no_control_panel)));
        } else {
          r.reply.set_value(nlohmann::json::object());
        }
        return true;
      },
      request.message);
}

void run(const std::shared_ptr<RequestQueue>& queue, std::shared_ptr<Shared> shared,
         const ServerFactory& factory) {
  engine::name_this_thread("tembrix-io");
  std::unique_ptr<Server> server = factory ? factory() : nullptr;
  auto next_tick = std::chrono::steady_clock::now() + k_tick_period;
  for (;;) {
    std::optional<Request> request;
    {
      std::unique_lock lock(queue->mutex);
      const auto woken = [&] { return !queue->requests.empty() || queue->senders_gone; };
      if (queue->ready.wait_until(lock, next_tick, woken)) {
        // Requests sent before the last sender went are still served, then the thread ends.
        if (queue->requests.empty()) break;
        request = std::move(queue->requests.front());
        queue->requests.pop_front();
      }
    }
    if (request && !(server ? server->serve(*request) : serve(*request))) break;
    if (std::chrono::steady_clock::now() >= next_tick) {
      if (server) server->tick();
      next_tick = std::chrono::steady_clock::now() + k_tick_period;
    }
  }
  server.reset();  // closes the devices before the channel reads as closed
  std::lock_guard lock(queue->mutex);
  queue->closed = true;
  // Requests left behind lose their replies here, which their waiters read as a closed channel.
  queue->requests.clear();
  shared.reset();
}

}  // namespace

util::Result<RequestSender> spawn(std::shared_ptr<Shared> shared, ServerFactory factory) {
  auto queue = std::make_shared<RequestQueue>();
  try {
    std::thread(run, queue, std::move(shared), std::move(factory)).detach();
  } catch (const std::system_error&) {
    return util::fail("io thread");
  }
  return RequestSender(std::move(queue));
}

namespace {

// Sends a request that answers a command result and waits for the answer.
template <class Message>
commands::CmdResult ask(const RequestSender& io, Message message) {
  std::future<commands::CmdResult> answer = message.reply.get_future();
  if (!io.send(Request{std::move(message)})) return util::fail("sending on a closed channel");
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return util::fail("receiving on a closed channel");
  }
}

}  // namespace

commands::CmdResult configure(const RequestSender& io, AudioConfig config) {
  return ask(io, Configure{std::move(config), {}});
}

commands::CmdResult control_panel(const RequestSender& io) { return ask(io, ControlPanel{}); }

}  // namespace io
