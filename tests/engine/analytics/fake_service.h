#pragma once
// A batch endpoint on 127.0.0.1 for one test: keeps every posted body, answers with the
// status the test sets.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/analytics/client.h"
#include "tests/support/serving.h"
#include "tests/support/temp_dir.h"

namespace analytics_test {

class FakeService {
 public:
  FakeService() {
    server_.Post("/batch/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard hold(lock_);
      if (status_.load() >= 400) ++refused_;
      // Refused batches are not received.
      if (status_.load() < 400 && req.get_header_value("Content-Type") == "application/json")
        bodies_.push_back(nlohmann::json::parse(req.body, nullptr, false));
      res.status = status_.load();
      res.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    serving_.start(server_);
  }
  // Ends the server's threads, keeping its port for `serve`: a case done with the shared
  // service leaves no thread of it running into the cases after it.
  void pause() {
    serving_.stop();
    bound_ = false;
  }
  // Serves again on the same port after `pause` (at once when serving).
  void serve() {
    if (!bound_) bound_ = server_.bind_to_port("127.0.0.1", port_);
    serving_.start(server_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/batch/"; }
  void answer(int status) { status_ = status; }
  int refused() const { return refused_.load(); }
  void clear() {
    std::lock_guard hold(lock_);
    bodies_.clear();
  }
  std::vector<nlohmann::json> bodies() {
    std::lock_guard hold(lock_);
    return bodies_;
  }
  // Every entry of every batch received, in order.
  std::vector<nlohmann::json> entries() {
    std::vector<nlohmann::json> all;
    for (const nlohmann::json& b : bodies())
      if (b.is_object() && b.contains("batch"))
        for (const nlohmann::json& e : b["batch"]) all.push_back(e);
    return all;
  }
  // Waits up to `limit` for at least `n` entries.
  bool wait_entries(std::size_t n, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (entries().size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return entries().size() >= n;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  bool bound_ = true;
  std::mutex lock_;
  std::vector<nlohmann::json> bodies_;
  std::atomic<int> status_{200};
  std::atomic<int> refused_{0};
  test_support::Serving serving_;
};

// One fake service for the whole test program, made on first use.
inline FakeService& shared_service() {
  static FakeService s;
  return s;
}

// The process-wide analytics client of a test program, sending to the shared service every
// 20 ms (retries as soon); its folder is a fresh temporary one.
inline analytics::Client& shared_client() {
  static test_support::TempDir dir("analytics-client");
  analytics::Options o;
  o.dir = dir / "analytics";
  o.endpoint = shared_service().url();
  o.app_version = "0.9.22";
  o.flush_after = std::chrono::milliseconds(20);
  o.retry_after = std::chrono::milliseconds(20);
  return analytics::init_global(o, std::make_shared<analytics::Http>());
}

}  // namespace analytics_test
