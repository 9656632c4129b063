#pragma once
// A control port started on a free port with a fake engine, its token read back from the file,
// and a real HTTP client (libcurl) to drive it.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/catalog/command_spec.h"
#include "engine/control/backend.h"
#include "engine/control/server.h"
#include "engine/control/token.h"
#include "tests/support/temp_dir.h"

namespace control_test {

using Json = nlohmann::json;

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline std::string this_thread_name() {
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

// Raises the soft limit of open files to `want` where the hard limit allows; whether the
// process may now hold that many.
inline bool allow_open_files(rlim_t want) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < want) {
    files.rlim_cur = std::min(want, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  return files.rlim_cur >= want;
}

// A plain connection to the port, for requests no HTTP client library would send; -1 when it
// cannot connect.
inline int connect_to(std::uint16_t port) {
  const int sock = socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(sock);
    return -1;
  }
  return sock;
}

struct Call {
  std::string name;
  Json args;
  std::string thread;
};

// Answers "fail" with an error, sleeps on "slow", waits on "held" while a test holds it (the
// port runs it on its reader thread), and echoes every other call back.
class FakeEngine : public control::Backend {
 public:
  commands::CmdResult command(std::string_view name, Json args) override {
    const int now = ++running_;
    std::shared_future<void> released;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({std::string(name), args, this_thread_name()});
      if (now > most_at_once_) most_at_once_ = now;
      released = released_;
    }
    if (name == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (name == "held" && released.valid()) released.wait();
    --running_;
    if (name == "fail") return commands::error("no clip 'x'");
    return Json{{"name", name}, {"args", std::move(args)}};
  }
  bool waits(std::string_view name) override { return name == "held"; }
  // "held" waits until the promise is kept.
  std::promise<void> hold() {
    std::promise<void> release;
    std::lock_guard lock(mutex_);
    released_ = release.get_future().share();
    return release;
  }
  Json meters() override {
    return Json{
        {"cpu", 0.25}, {"master", {{"peak_db", -6.5}}}, {"playing", false}, {"tracks", Json::array()}};
  }
  // Three entries, one with an argument and one in a model tool's form: the port serves them
  // as they are.
  std::vector<commands::CmdSpec> catalog() override {
    return {
        commands::schema_object("echo", "Answer with the call.",
                                Json{{"text", commands::schema_prop("string", "Any text")}}, {"text"}, true),
        commands::schema_object("slow", "Answer after a tenth of a second.", Json::object(), {}, false),
        commands::CmdSpec{"held", "Answer once released.", Json{{"type", "object"}}, false,
                          /*tool_form=*/true}};
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  int most_at_once() const {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::atomic<int> running_{0};
  int most_at_once_ = 0;
  std::shared_future<void> released_;
};

struct Reply {
  long status = 0;
  std::string body;
  std::string content_type;
};

// One libcurl handle: requests reuse its connection as a keep-alive client would.
class Http {
 public:
  explicit Http(std::uint16_t port) : port_(port), curl_(curl_easy_init()) {}
  ~Http() { curl_easy_cleanup(curl_); }
  Http(const Http&) = delete;
  Http& operator=(const Http&) = delete;

  Reply request(const std::string& method, const std::string& path, const std::vector<std::string>& headers,
                const std::optional<std::string>& body = std::nullopt) {
    curl_easy_reset(curl_);
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 30L);
    if (method == "HEAD") {
      curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    if (body) {
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body->data());
      curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
    Reply reply;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Http::collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &reply.body);
    const CURLcode code = curl_easy_perform(curl_);
    curl_slist_free_all(list);
    EXPECT_EQ(code, CURLE_OK) << curl_easy_strerror(code) << " for " << method << " " << path;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &reply.status);
    char* type = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) reply.content_type = type;
    return reply;
  }

 private:
  static size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }

  std::uint16_t port_;
  CURL* curl_;
};

// Points TEMBRIX_SETTINGS_DIR and XDG_DATA_HOME at fresh folders for the test ("settings" and
// "data" in one temporary folder), so the token file lands in the data one.
class SettingsFolder {
 public:
  SettingsFolder() {
    for (auto& [name, value, old] : vars_) {
      if (const char* was = getenv(name)) old = was;
      setenv(name, value.c_str(), 1);
    }
  }
  ~SettingsFolder() {
    for (auto& [name, value, old] : vars_) {
      if (old) {
        setenv(name, old->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  const std::filesystem::path& root() const { return path_; }
  std::filesystem::path settings() const { return path_ / "settings"; }
  std::filesystem::path data() const { return path_ / "data"; }

 private:
  struct Var {
    const char* name;
    std::string value;
    std::optional<std::string> old;
  };
  test_support::TempDir dir_{"tembrix-control"};
  std::filesystem::path path_ = dir_.path();
  Var vars_[2] = {{"TEMBRIX_SETTINGS_DIR", settings().string(), {}}, {"XDG_DATA_HOME", data().string(), {}}};
};

class ControlPort : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  void start(std::chrono::milliseconds io_timeout = control::k_io_timeout) {
    server_.reset();
    auto started = control::serve_with(engine_, 0, io_timeout);
    ASSERT_TRUE(started.ok()) << started.error();
    server_ = std::move(started.value());
    token_ = read_text(control::token_path());
    http_ = std::make_unique<Http>(server_->port());
  }

  std::string auth() const { return "Authorization: Bearer " + token_; }

  Reply get(const std::string& path) { return http_->request("GET", path, {auth()}); }
  Reply post_cmd(const std::string& body) { return http_->request("POST", "/cmd", {auth()}, body); }

  SettingsFolder settings_;
  std::shared_ptr<FakeEngine> engine_ = std::make_shared<FakeEngine>();
  std::unique_ptr<control::Server> server_;
  std::unique_ptr<Http> http_;
  std::string token_;
};

}  // namespace control_test
