#pragma once
// The listening thread of a test's fake HTTP server. It listens on the socket the server has
// bound and `start` returns only once the loop runs: a stop that comes before the loop has
// started is lost, and the join at the end would then wait for ever (a fast test that sends
// nothing ends that early). Declare it after the server, so it stops before the server goes.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace test_support {

class Serving {
 public:
  Serving() = default;
  explicit Serving(httplib::Server& server) { start(server); }
  ~Serving() { stop(); }
  Serving(const Serving&) = delete;
  Serving& operator=(const Serving&) = delete;

  void start(httplib::Server& server) {
    if (thread_.joinable()) return;
    server_ = &server;
    ended_ = false;
    thread_ = std::thread([this] {
      server_->listen_after_bind();
      ended_ = true;
    });
    // A server that could not listen (no bound socket) ends at once instead.
    while (!server.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }

 private:
  httplib::Server* server_ = nullptr;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

}  // namespace test_support
