#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

#include "engine/catalog/command_spec.h"
#include "tests/engine/control/control_fixture.h"

namespace control_test {
namespace {

constexpr const char* k_unauthorised = R"({"error":"missing or wrong control token","ok":false})";
constexpr const char* k_web_page =
    R"({"error":"the control port does not accept requests from web pages","ok":false})";
constexpr const char* k_not_found = R"({"error":"not found","ok":false})";

TEST_F(ControlPort, RefusalsAndUnknownRoutes) {
  std::string wrong = token_;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  const std::string meters = engine_->meters().dump();
  struct Case {
    const char* what;
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    long status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"no token", "GET", "/meters", {}, 401, k_unauthorised},
      {"wrong token", "GET", "/meters", {"Authorization: Bearer " + wrong}, 401, k_unauthorised},
      {"prefix in lower case", "GET", "/meters", {"Authorization: bearer " + token_}, 401, k_unauthorised},
      {"token cut short",
       "GET",
       "/meters",
       {"Authorization: Bearer " + token_.substr(1)},
       401,
       k_unauthorised},
      {"token with more", "GET", "/meters", {"Authorization: Bearer " + token_ + "0"}, 401, k_unauthorised},
      {"empty authorization", "GET", "/meters", {"Authorization;"}, 401, k_unauthorised},
      {"first of two authorizations counts",
       "GET",
       "/meters",
       {"Authorization: " + wrong, auth()},
       401,
       k_unauthorised},
      {"unknown path without token", "GET", "/nothing", {}, 401, k_unauthorised},
      {"bare token", "GET", "/meters", {"Authorization: " + token_}, 200, meters},
      {"repeated prefix", "GET", "/meters", {"Authorization: Bearer Bearer " + token_}, 200, meters},
      {"two spaces after the prefix", "GET", "/meters", {"Authorization: Bearer  " + token_}, 200, meters},
      {"header name in other case", "GET", "/meters", {"authorization: Bearer " + token_}, 200, meters},
      {"web page with a good token",
       "GET",
       "/meters",
       {auth(), "Origin: http://localhost:3000"},
       403,
       k_web_page},
      {"origin null, name in lower case", "POST", "/cmd", {auth(), "origin: null"}, 403, k_web_page},
      {"empty origin", "POST", "/cmd", {auth(), "Origin;"}, 403, k_web_page},
      {"empty fetch metadata", "GET", "/meters", {auth(), "sec-fetch-site;"}, 403, k_web_page},
      {"fetch metadata", "GET", "/commands", {auth(), "Sec-Fetch-Site: cross-site"}, 403, k_web_page},
      {"web page without a token", "GET", "/nothing", {"Sec-Fetch-Site: none"}, 403, k_web_page},
      {"unknown path", "GET", "/nothing", {auth()}, 404, k_not_found},
      {"command path read", "GET", "/cmd", {auth()}, 404, k_not_found},
      {"meters posted", "POST", "/meters", {auth()}, 404, k_not_found},
      {"trailing slash", "GET", "/commands/", {auth()}, 404, k_not_found},
      {"query string", "GET", "/commands?all=1", {auth()}, 404, k_not_found},
      {"path in other case", "GET", "/Meters", {auth()}, 404, k_not_found},
      {"other method", "PUT", "/cmd", {auth()}, 404, k_not_found},
      {"delete", "DELETE", "/meters", {auth()}, 404, k_not_found},
      {"trace", "TRACE", "/cmd", {auth()}, 404, k_not_found},
      {"connect", "CONNECT", "/cmd", {auth()}, 404, k_not_found},
      {"head has no body", "HEAD", "/commands", {auth()}, 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool has_body = c.method == "POST" || c.method == "PUT";
    const Reply reply =
        http_->request(c.method, c.path, c.headers, has_body ? "{}" : std::optional<std::string>());
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    if (!c.body.empty()) {
      EXPECT_EQ(reply.content_type, "application/json");
    }
  }
  EXPECT_TRUE(engine_->calls().empty()) << "no refused request reaches the engine";
}

TEST_F(ControlPort, BadJson) {
  struct Case {
    const char* body;
    const char* error;  // the whole text, or null for any "bad json: " text
  };
  for (const Case c : {Case{"{", nullptr}, Case{"", nullptr}, Case{"not json", nullptr},
                       Case{"{\"name\":\"echo\"} trailing", nullptr},
                       Case{R"({"name":"tempo_set","args":{"bpm":1e999}})",
                            "bad json: number out of range at line 1 column 39"},
                       Case{"{\"name\":\"tempo_set\",\n \"args\":{\"bpm\":-2e400}}",
                            "bad json: number out of range at line 2 column 21"}}) {
    const Reply reply = post_cmd(c.body);
    EXPECT_EQ(reply.status, 400) << c.body;
    const Json answer = Json::parse(reply.body);
    EXPECT_EQ(answer["ok"], false);
    if (c.error != nullptr) {
      EXPECT_EQ(answer["error"], c.error);
    } else {
      EXPECT_TRUE(answer["error"].get<std::string>().starts_with("bad json: ")) << answer;
    }
    EXPECT_EQ(answer.size(), 2u);
  }
  EXPECT_TRUE(engine_->calls().empty());
}

// A body nested deeper than the limit is refused before anything reads it, whether its command
// runs on the control thread or waits on its reader thread: copying or printing such a value
// recursed once per level, and some 100,000 levels ran a thread out of stack.
TEST_F(ControlPort, DeepNestingIsRefusedFirst) {
  constexpr const char* k_too_deep = R"({"error":"bad json: nested deeper than 127 levels","ok":false})";
  for (const std::string name : {"echo", "held"}) {
    SCOPED_TRACE(name);
    const auto nested = [&name](int levels) {
      return R"({"name":")" + name + R"(","args":)" + std::string(levels, '[') + std::string(levels, ']') +
             "}";
    };
    for (const int levels : {100'000, 127}) {
      const Reply reply = post_cmd(nested(levels));
      EXPECT_EQ(reply.status, 400) << levels;
      EXPECT_EQ(reply.body, k_too_deep) << levels;
    }
    // The body's object is the first level.
    EXPECT_EQ(post_cmd(nested(126)).status, 200);
  }
  const auto calls = engine_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].name, "echo");
  EXPECT_EQ(calls[1].name, "held");
}

TEST_F(ControlPort, RunsCommands) {
  Reply reply = post_cmd(R"({"name":"echo","args":{"b":1,"a":[true,null]}})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.content_type, "application/json");
  EXPECT_EQ(reply.body, R"({"ok":true,"result":{"args":{"a":[true,null],"b":1},"name":"echo"}})");

  reply = post_cmd(R"({"name":"fail","args":{}})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"error":"no clip 'x'","ok":false})");

  // Without "args" the command gets null; a body that names no command runs the empty name.
  EXPECT_EQ(post_cmd(R"({"name":"echo"})").body, R"({"ok":true,"result":{"args":null,"name":"echo"}})");
  EXPECT_EQ(post_cmd(R"([1,2])").body, R"({"ok":true,"result":{"args":null,"name":""}})");
  EXPECT_EQ(post_cmd(R"({"args":{}})").body, R"({"ok":true,"result":{"args":{},"name":""}})");
  EXPECT_EQ(post_cmd(R"({"name":7,"args":3})").body, R"({"ok":true,"result":{"args":3,"name":""}})");

  const auto calls = engine_->calls();
  ASSERT_EQ(calls.size(), 6u);
  for (const Call& call : calls) EXPECT_EQ(call.thread, "tembrix-control");
}

// A command that waits (a studio tool waiting for the window) runs on its request's reader
// thread, answered in the same form, and keeps no other request waiting.
TEST_F(ControlPort, ACommandThatWaitsRunsOnItsReaderThread) {
  std::promise<void> release = engine_->hold();
  std::string held;
  std::thread waiting([&] {
    Http own(server_->port());  // a connection of its own, as a second agent has
    held = own.request("POST", "/cmd", {auth()}, R"({"name":"held","args":{"x":1}})").body;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(post_cmd(R"({"name":"echo","args":1})").body, R"({"ok":true,"result":{"args":1,"name":"echo"}})");
  EXPECT_EQ(get("/meters").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
  EXPECT_TRUE(held.empty());
  release.set_value();
  waiting.join();
  EXPECT_EQ(held, R"({"ok":true,"result":{"args":{"x":1},"name":"held"}})");
  const auto calls = engine_->calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const Call& call : calls)
    EXPECT_EQ(call.thread == "tembrix-control", call.name == "echo") << call.name;
}

TEST_F(ControlPort, RoundTripsDoNotWaitForDelayedAcknowledgements) {
  // Each of these would take some 40 ms if the answer's writes waited on the client's ACK.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(post_cmd(R"({"name":"echo"})").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
}

TEST_F(ControlPort, MetersUnwrapped) {
  const Reply reply = get("/meters");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"cpu":0.25,"master":{"peak_db":-6.5},"playing":false,"tracks":[]})");
}

TEST_F(ControlPort, CatalogueServesEachEntryInItsForm) {
  const Reply reply = get("/commands");
  ASSERT_EQ(reply.status, 200);
  const Json list = Json::parse(reply.body);
  ASSERT_TRUE(list.is_array());

  Json expected = Json::array();
  for (const auto& spec : FakeEngine().catalog()) expected.push_back(commands::spec_json(spec));
  EXPECT_EQ(list, expected);
  EXPECT_EQ(list[0]["name"], "echo");
  EXPECT_EQ(list[0]["schema"]["required"], Json::array({"text"}));
  EXPECT_EQ(list[0]["read_only"], true);
  // An entry in a model tool's form has its schema as "input_schema" and no read-only flag.
  EXPECT_EQ(list.back(),
            Json::parse(R"({"description":"Answer once released.","input_schema":{"type":"object"},)"
                        R"("name":"held"})"));
  std::set<std::string> names;
  for (const Json& e : list) names.insert(e["name"].get<std::string>());
  EXPECT_EQ(names.size(), list.size());
  // Served compact, keys in byte order.
  EXPECT_EQ(reply.body, expected.dump());
}

TEST_F(ControlPort, BodyLimit) {
  const std::string head = R"({"name":"echo","args":"x"})";
  std::string at_limit = head + std::string(control::k_max_body - head.size(), ' ');
  ASSERT_EQ(at_limit.size(), 64u * 1024 * 1024);
  Reply reply = post_cmd(at_limit);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"ok":true,"result":{"args":"x","name":"echo"}})");

  at_limit.push_back(' ');
  reply = post_cmd(at_limit);
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, R"({"error":"request body is larger than 64 MiB","ok":false})");
  EXPECT_EQ(engine_->calls().size(), 1u);
  // The connection is usable again afterwards.
  EXPECT_EQ(get("/meters").status, 200);
}

TEST_F(ControlPort, CommandsRunOneAtATime) {
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([this] {
      Http http(server_->port());
      const Reply reply = http.request("POST", "/cmd", {auth()}, R"({"name":"slow"})");
      EXPECT_EQ(reply.status, 200);
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(engine_->calls().size(), 4u);
  EXPECT_EQ(engine_->most_at_once(), 1);
}

TEST_F(ControlPort, TokenFile) {
  const std::filesystem::path path = control::token_path();
  // In the data folder, whatever folder the settings are moved to.
  EXPECT_EQ(path, settings_.data() / "Tembrix" / "control-token");
  ASSERT_EQ(token_.size(), 64u);
  for (char c : token_) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A new start makes a new token; the old one no longer opens the port.
  const std::string old = token_;
  start();
  EXPECT_NE(token_, old);
  EXPECT_EQ(http_->request("GET", "/meters", {"Authorization: Bearer " + old}).status, 401);
  EXPECT_EQ(get("/meters").status, 200);
}

TEST(ControlToken, FileLiesInTheDataFolder) {
  struct Case {
    const char* xdg_data;
    const char* home;
    const char* expected;  // null: this user's private temporary folder
  };
  const Case cases[] = {
      {"/x/data", "/home/ann", "/x/data/Tembrix/control-token"},
      {nullptr, "/home/ann", "/home/ann/.local/share/Tembrix/control-token"},
      {nullptr, nullptr, nullptr},
  };
  static const Case* now = nullptr;
  for (const Case& c : cases) {
    now = &c;
    const platform::FolderSource from{[](const char* name) -> const char* {
                                        if (std::string_view(name) == "XDG_DATA_HOME") return now->xdg_data;
                                        if (std::string_view(name) == "HOME") return now->home;
                                        if (std::string_view(name) == "TEMBRIX_SETTINGS_DIR")
                                          return "/t/settings";
                                        return nullptr;
                                      },
                                      []() -> std::optional<std::filesystem::path> { return std::nullopt; }};
    const std::filesystem::path path = control::token_path(from);
    if (c.expected != nullptr) {
      EXPECT_EQ(path, c.expected);
    } else {
      EXPECT_EQ(path.parent_path().filename(), "Tembrix");
      EXPECT_EQ(path.parent_path().parent_path(), platform::home_or_stand_in(from));
      EXPECT_EQ(path.parent_path().parent_path().parent_path(), platform::temp_dir(from));
    }
  }
}

TEST_F(ControlPort, SecondInstanceOnTheSamePort) {
  const std::uint16_t port = server_->port();
  auto second = control::serve_with(std::make_shared<FakeEngine>(), port);
  ASSERT_FALSE(second.ok());
  EXPECT_TRUE(second.error().starts_with("control port " + std::to_string(port) + ": ")) << second.error();
  // The running instance keeps its token, in the file and at the port.
  EXPECT_EQ(read_text(control::token_path()), token_);
  EXPECT_EQ(get("/meters").status, 200);
}

TEST_F(ControlPort, PostWithoutLengthHasAnEmptyBody) {
  // As curl -X POST sends it: no Content-Length, and the connection kept open for the answer.
  const int sock = connect_to(server_->port());
  ASSERT_GE(sock, 0);
  const std::string head =
      "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ + "\r\n\r\n";
  ASSERT_EQ(send(sock, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  std::string reply;
  while (!reply.ends_with("}")) {
    pollfd wait{sock, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 2'000), 1) << "no answer before the read time-out: " << reply;
    char buffer[256];
    const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    ASSERT_GT(n, 0) << reply;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  close(sock);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 400 ")) << reply;
  const Json answer = Json::parse(reply.substr(reply.find("\r\n\r\n") + 4));
  EXPECT_EQ(answer["ok"], false);
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("bad json: ")) << answer;
  EXPECT_TRUE(engine_->calls().empty());
}

TEST_F(ControlPort, StalledClientDoesNotHoldThePort) {
  // A second's time-out, not the usual five: the answer to the stalled client is the same.
  start(std::chrono::milliseconds(1000));
  const int stalled = connect_to(server_->port());
  ASSERT_GE(stalled, 0);
  const std::string half = "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token_ +
                           "\r\nContent-Length: 100\r\n\r\n{\"name\":";
  ASSERT_EQ(send(stalled, half.data(), half.size(), 0), static_cast<ssize_t>(half.size()));

  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(post_cmd(R"({"name":"echo"})").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));

  // The server gives up on the half request after its read time-out: it refuses it and closes
  // the connection.
  std::string rest;
  for (;;) {
    pollfd wait{stalled, POLLIN, 0};
    ASSERT_EQ(poll(&wait, 1, 10'000), 1) << "still held open";
    char buffer[256];
    const ssize_t n = recv(stalled, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    rest.append(buffer, static_cast<std::size_t>(n));
  }
  close(stalled);
  EXPECT_TRUE(rest.starts_with("HTTP/1.1 400 ")) << rest;
  EXPECT_TRUE(rest.ends_with(R"({"error":"bad request","ok":false})")) << rest;
  EXPECT_EQ(engine_->calls().size(), 1u) << "the half request never runs";
}

// Many connections that send nothing, or a request head one byte at a time, leave the port
// serving ready requests at once; a client over its limit loses its oldest idle connections.
TEST_F(ControlPort, SlowAndIdleConnectionsDoNotLockOutRequests) {
  using Clock = std::chrono::steady_clock;
  // Both ends of 550 connections live in this process: more than the usual soft limit of
  // 1024 open files.
  constexpr rlim_t k_files = 2048;
  if (!allow_open_files(k_files)) GTEST_SKIP() << "needs " << k_files << " open files";
  std::vector<int> idle, slow;
  const auto close_all = [&] {
    for (const int s : idle) close(s);
    for (const int s : slow) close(s);
  };
  for (int i = 0; i < 200; ++i) idle.push_back(connect_to(server_->port()));
  const std::string head = "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() + "\r\n";
  for (int i = 0; i < 50; ++i) slow.push_back(connect_to(server_->port()));
  ASSERT_EQ(std::count(idle.begin(), idle.end(), -1) + std::count(slow.begin(), slow.end(), -1), 0);
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (std::size_t at = 0; !done && at < head.size(); ++at) {
      for (const int s : slow) (void)send(s, &head[at], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // 300 more from the same address: it keeps 512, the new ones among them; its oldest idle
  // connections make room. (Counted until they are closed or 1.5 s have passed, well before
  // the idle ones' 2 s.)
  std::vector<int> more;
  for (int i = 0; i < 300; ++i) more.push_back(connect_to(server_->port()));
  const auto count_closed = [](const std::vector<int>& fds, std::size_t from, std::size_t to) {
    int closed = 0;
    for (std::size_t i = from; i < to; ++i) {
      char byte;
      if (recv(fds[i], &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0) ++closed;
    }
    return closed;
  };
  constexpr int k_over = 550 - 512;
  const auto counting_until = Clock::now() + std::chrono::milliseconds(1500);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  while (count_closed(idle, 0, idle.size()) < k_over && Clock::now() < counting_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(count_closed(idle, 0, k_over), k_over) << "the oldest go first";
  EXPECT_EQ(count_closed(idle, k_over, idle.size()), 0);
  EXPECT_EQ(count_closed(more, 0, more.size()), 0);
  EXPECT_EQ(count_closed(slow, 0, slow.size()), 0);
  for (const int fd : more) close(fd);
  // Wait for a first answer (well within the idle ones' 2 s), so that what follows measures
  // requests, not the closing of the 300.
  const std::string echo = "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() +
                           "\r\nContent-Length: 15\r\nConnection: close\r\n\r\n{\"name\":\"echo\"}";
  const auto answered = [&] {
    const int s = connect_to(server_->port());
    if (s < 0) return false;
    (void)send(s, echo.data(), echo.size(), MSG_NOSIGNAL);
    pollfd wait{s, POLLIN, 0};
    char byte;
    const bool ok = poll(&wait, 1, 200) == 1 && recv(s, &byte, 1, 0) == 1;
    close(s);
    return ok;
  };
  for (const auto until = Clock::now() + std::chrono::milliseconds(500); !answered() && Clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The rest stay open (the idle ones for their 2 s) while each request answers at once: the
  // typical one within 100 ms, and none near the seconds a held reader would cost (a loaded
  // machine may hold back a few).
  Clock::duration slowest{};
  std::vector<Clock::duration> times;
  for (int i = 0; i < 100; ++i) {
    const auto before = Clock::now();
    const Reply reply = post_cmd(R"({"name":"echo"})");
    const Clock::duration took = Clock::now() - before;
    slowest = std::max(slowest, took);
    times.push_back(took);
    EXPECT_EQ(reply.status, 200) << "request " << i;
    if (took >= std::chrono::seconds(1)) {
      ADD_FAILURE() << "request " << i << " took "
                    << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
      break;
    }
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  EXPECT_LT(times[times.size() / 2], std::chrono::milliseconds(100));
  RecordProperty("slowest_us",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(slowest).count()));
  done = true;
  trickle.join();
  close_all();
}

TEST_F(ControlPort, StopsCleanly) {
  auto has_control_thread = [] {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      if (read_text(task.path() / "comm") == "tembrix-control\n") return true;
    }
    return false;
  };
  EXPECT_TRUE(has_control_thread());
  const std::uint16_t port = server_->port();
  // An idle keep-alive connection is let go within its time-out.
  EXPECT_EQ(get("/meters").status, 200);
  const auto before = std::chrono::steady_clock::now();
  server_->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
  EXPECT_FALSE(has_control_thread());

  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_NE(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(s);
  server_.reset();  // stopping twice is harmless
}

TEST(ControlToken, BearerMatches) {
  const std::string token(64, 'a');
  const std::vector<std::pair<std::string, bool>> cases = {
      {token, true},
      {"Bearer " + token, true},
      {"Bearer Bearer " + token, true},
      {"Bearer  " + token + " \t", true},
      {"  " + token, true},
      {"bearer " + token, false},
      {"Bearer" + token, false},
      {token.substr(1), false},
      {token + "a", false},
      {"", false},
      {"Bearer ", false},
      {std::string(63, 'a') + "b", false},
  };
  for (const auto& [value, ok] : cases) EXPECT_EQ(control::bearer_matches(value, token), ok) << value;
}

}  // namespace
}  // namespace control_test
