#pragma once
// A scripted stand-in for the cloud service and Amazon Bedrock on 127.0.0.1, and the
// environment that points the client at it with a scratch settings folder.

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/engine/platform/test_env.h"
#include "tests/support/serving.h"

namespace cloud_test {

// What the fake saw: one entry per request.
struct Seen {
  std::string method, path, body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has(const std::string& name) const { return headers.count(name) > 0; }
};

class FakeService {
 public:
  // Binds a port at once; listens at once too unless `listen_now` is false, so that a test can
  // put the address into the environment before any thread of the server runs.
  explicit FakeService(bool listen_now = true) {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (listen_now) listen();
  }
  void listen() { serving_.start(server_); }
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  // Handlers that note each request before answering it.
  void post(const std::string& path, Handler handler) {
    server_.Post(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      note(req);
      handler(req, res);
    });
  }
  void del(const std::string& path, Handler handler) {
    server_.Delete(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      note(req);
      handler(req, res);
    });
  }
  void put(const std::string& path, Handler handler) {
    server_.Put(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      note(req);
      handler(req, res);
    });
  }
  void get(const std::string& path, Handler handler) {
    server_.Get(path, [this, handler](const httplib::Request& req, httplib::Response& res) {
      note(req);
      handler(req, res);
    });
  }
  httplib::Server& http() { return server_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<Seen> seen(const std::string& path) {
    std::vector<Seen> out;
    for (auto& s : seen())
      if (s.path == path) out.push_back(s);
    return out;
  }

 private:
  void note(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    seen_.push_back({req.method, req.path, req.body, req.headers});
  }
  httplib::Server server_;
  int port_ = 0;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  // Last, so the listening stops before anything a handler uses goes.
  test_support::Serving serving_;
};

// A server on 127.0.0.1 that takes each request's head and the first `body_bytes` of its body,
// writes `reply` (which may promise more than it holds) and closes the connection.
class DroppingServer {
 public:
  DroppingServer(size_t body_bytes, std::string reply) : body_bytes_(body_bytes), reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      ADD_FAILURE() << "no listening socket";
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~DroppingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_.load(); }

 private:
  void serve() {
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      ++connections_;
      std::string got;
      char buf[16384];
      for (;;) {
        const size_t head = got.find("\r\n\r\n");
        if (head != std::string::npos && got.size() >= head + 4 + body_bytes_) break;
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
      if (!reply_.empty()) (void)!::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }
  size_t body_bytes_;
  std::string reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::thread thread_;
};

struct CloudFixture : ::testing::Test {
  platform_test::TempDir dir{"cloud-test"};
  platform_test::EnvGuard env;
  FakeService fake{false};
  void SetUp() override {
    env.set_before_threads("TEMBRIX_SETTINGS_DIR", (dir / "settings").c_str());
    env.set_before_threads("XDG_CONFIG_HOME", (dir / "config").c_str());
    env.set_before_threads("DBUS_SESSION_BUS_ADDRESS", nullptr);
    env.set_before_threads("TEMBRIX_CLOUD", fake.base().c_str());
    env.set_before_threads("TEMBRIX_BEDROCK_URL", fake.base().c_str());
    env.set_before_threads("AWS_SHARED_CREDENTIALS_FILE", (dir / "aws-credentials").c_str());
    fake.listen();
  }
  // Answers POSTs to `path` with the status and body (JSON unless `type` says otherwise),
  // until answered anew.
  void answer(const std::string& path, int status, std::string body, std::string type = "application/json") {
    std::lock_guard lock(answers_mutex);
    const bool first = answers.find(path) == answers.end();
    answers[path] = {status, std::move(body), std::move(type)};
    if (!first) return;
    fake.post(path, [this, path](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(answers_mutex);
      const Answer& a = answers[path];
      res.status = a.status;
      res.set_content(a.body, a.type);
    });
  }
  struct Answer {
    int status = 200;
    std::string body, type;
  };
  std::mutex answers_mutex;
  std::map<std::string, Answer> answers;
};

}  // namespace cloud_test
