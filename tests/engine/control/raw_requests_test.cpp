// Requests as a careless or hostile program on this computer sends them, byte for byte: the
// port answers what is no request at once, closes what it refuses, compares the token as sent,
// and keeps its room for the token's holder however many strangers connect.
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <random>

#include "engine/control/http_server.h"
#include "tests/engine/control/control_fixture.h"

namespace control_test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Exchange {
  std::string reply;
  bool closed = false;  // the port closed the connection
  Clock::duration took{};
};

// Sends the bytes on a new connection and reads until the port closes it or `wait` is over.
Exchange exchange(std::uint16_t port, const std::string& bytes, milliseconds wait) {
  Exchange out;
  const int sock = connect_to(port);
  if (sock < 0) return out;
  const auto start = Clock::now();
  (void)send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  for (const auto until = start + wait; Clock::now() < until;) {
    pollfd ready{sock, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::chrono::ceil<milliseconds>(until - Clock::now()).count())) != 1)
      break;
    char buffer[4096];
    const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) {
      out.closed = true;
      break;
    }
    out.reply.append(buffer, static_cast<std::size_t>(n));
  }
  out.took = Clock::now() - start;
  close(sock);
  return out;
}

std::size_t answers_in(const std::string& reply) {
  std::size_t count = 0;
  for (std::size_t at = reply.find("HTTP/1.1 "); at != std::string::npos;
       at = reply.find("HTTP/1.1 ", at + 1))
    ++count;
  return count;
}

std::string body_of(const std::string& reply) {
  const std::size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

// A refused request's body may be a whole request of its own, token and all: it is never
// answered, and the connection closes with the refusal.
TEST_F(ControlPort, RefusedRequestsCloseTheirConnection) {
  const std::string inner = "GET /meters HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() + "\r\n\r\n";
  struct Case {
    const char* what;
    std::string host;
    std::string headers;
    const char* status;
  };
  const std::string port = std::to_string(server_->port());
  for (const Case& c :
       {Case{"no token", "127.0.0.1", "", "HTTP/1.1 401 "},
        Case{"web page", "127.0.0.1", auth() + "\r\nOrigin: http://localhost\r\n", "HTTP/1.1 403 "},
        Case{"another host name", "evil.example:" + port, auth() + "\r\n", "HTTP/1.1 403 "},
        Case{"another port", "localhost:1", auth() + "\r\n", "HTTP/1.1 403 "},
        Case{"two lengths", "localhost:" + port, auth() + "\r\nContent-Length: 0\r\n", "HTTP/1.1 400 "}}) {
    SCOPED_TRACE(c.what);
    const std::string request = "POST /cmd HTTP/1.1\r\nHost: " + c.host + "\r\n" + c.headers +
                                "Content-Length: " + std::to_string(inner.size()) + "\r\n\r\n" + inner;
    // Well before the 2 s an idle connection is kept.
    const Exchange got = exchange(server_->port(), request, milliseconds(1500));
    EXPECT_TRUE(got.reply.starts_with(c.status)) << got.reply;
    EXPECT_EQ(answers_in(got.reply), 1u) << got.reply;
    EXPECT_TRUE(got.closed);
    EXPECT_NE(got.reply.find("\r\nConnection: close\r\n"), std::string::npos) << got.reply;
  }
  EXPECT_TRUE(engine_->calls().empty());
}

// The Authorization header counts as its bytes stand: nothing after the token, nothing decoded.
TEST_F(ControlPort, TokenIsComparedAsSent) {
  std::string escaped = token_;
  char first[4];
  std::snprintf(first, sizeof first, "%%%02X", static_cast<unsigned char>(token_[0]));
  escaped.replace(0, 1, first);
  struct Case {
    const char* what;
    std::string value;
    const char* status;
  };
  for (const Case& c :
       {Case{"the token", "Bearer " + token_, "HTTP/1.1 200 "},
        Case{"a zero byte after it", "Bearer " + token_ + std::string(1, '\0'), "HTTP/1.1 401 "},
        Case{"an escaped zero byte after it", "Bearer " + token_ + "%00", "HTTP/1.1 401 "},
        Case{"its first character escaped", "Bearer " + escaped, "HTTP/1.1 401 "},
        Case{"a zero byte in place of the prefix's space", "Bearer" + std::string(1, '\0') + token_,
             "HTTP/1.1 401 "}}) {
    SCOPED_TRACE(c.what);
    const std::string request = "GET /meters HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + c.value +
                                "\r\nConnection: close\r\n\r\n";
    const Exchange got = exchange(server_->port(), request, milliseconds(1500));
    EXPECT_TRUE(got.reply.starts_with(c.status)) << got.reply;
  }
}

// Bytes that cannot be an HTTP/1.x request get their answer at once, not at the 5 s deadline.
TEST_F(ControlPort, GarbageIsAnsweredAtOnce) {
  std::mt19937 random(80);
  std::string noise(64, '\0');
  for (char& c : noise) c = static_cast<char>(random() & 0xff);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"HTTP/0.9", "GET /meters\r\n"},
      {"HTTP/2 preface", std::string("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n")},
      {"random bytes", noise},
      {"lines ended by a bare line feed", "GET /meters HTTP/1.1\nHost: 127.0.0.1\n\n"},
      {"an unknown version", "GET /meters HTTP/3.0\r\n"},
      {"a folded header line", "GET /meters HTTP/1.1\r\nHost: 127.0.0.1\r\n  folded\r\n"},
      {"a method with a space before it", " GET /meters HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Exchange got = exchange(server_->port(), c.bytes, milliseconds(4000));
    EXPECT_TRUE(got.reply.starts_with("HTTP/1.1 400 ")) << got.reply;
    EXPECT_EQ(body_of(got.reply), R"({"error":"bad request","ok":false})");
    EXPECT_TRUE(got.closed);
    EXPECT_LT(got.took, milliseconds(1000));
  }
  // An unknown method in a well-formed request is another path: refused without the token,
  // not found with it, and at once either way.
  const std::string brew = "BREW /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [headers, status] : std::vector<std::pair<std::string, std::string>>{
           {"", "HTTP/1.1 401 "}, {auth() + "\r\n", "HTTP/1.1 404 "}}) {
    const Exchange got = exchange(server_->port(), brew + headers + "\r\n", milliseconds(4000));
    EXPECT_TRUE(got.reply.starts_with(status)) << got.reply;
    EXPECT_LT(got.took, milliseconds(1000));
  }
  EXPECT_TRUE(engine_->calls().empty());
}

// Local programs all come from 127.0.0.1: 600 connections that send nothing and 100 that send
// a head a byte at a time, none with the token, leave the token's holder answered at once.
TEST_F(ControlPort, StrangersDoNotLockOutTheToken) {
  // Both ends of some 1,300 connections live in this process.
  constexpr rlim_t k_files = 2048;
  if (!allow_open_files(k_files)) GTEST_SKIP() << "needs " << k_files << " open files";
  std::vector<int> idle, slow;
  for (int i = 0; i < 600; ++i) idle.push_back(connect_to(server_->port()));
  for (int i = 0; i < 100; ++i) slow.push_back(connect_to(server_->port()));
  ASSERT_EQ(std::count(idle.begin(), idle.end(), -1) + std::count(slow.begin(), slow.end(), -1), 0);
  const std::string head = "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(4000, 'x');
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (std::size_t at = 0; !done && at < head.size(); ++at) {
      for (const int s : slow) (void)send(s, &head[at], 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(milliseconds(20));
    }
  });
  const std::string echo = "POST /cmd HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth() +
                           "\r\nContent-Length: 15\r\nConnection: close\r\n\r\n{\"name\":\"echo\"}";
  std::vector<Clock::duration> times;
  int answered = 0;
  for (int i = 0; i < 40; ++i) {
    const Exchange got = exchange(server_->port(), echo, milliseconds(1000));
    times.push_back(got.took);
    if (got.reply.starts_with("HTTP/1.1 200 ")) ++answered;
  }
  // The newest strangers are still connected: the requests were answered among them.
  int slow_open = 0;
  for (const int s : slow) {
    char byte;
    if (recv(s, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN) ++slow_open;
  }
  done = true;
  trickle.join();
  for (const int s : idle) close(s);
  for (const int s : slow) close(s);
  EXPECT_EQ(answered, 40);
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  EXPECT_LT(times[times.size() / 2], milliseconds(100));
  EXPECT_EQ(slow_open, 100);
  EXPECT_EQ(engine_->calls().size(), 40u);
}

// The head reader, fed all at once and a byte at a time.
TEST(HeadReader, ReadsHeadsAndRefusesWhatIsNoRequest) {
  using State = control::HeadReader::State;
  struct Case {
    std::string bytes;
    State state;
  };
  const std::vector<Case> cases = {
      {"GET /meters HTTP/1.1\r\nHost: x\r\nAuthorization:  Bearer t \t\r\n\r\n", State::whole},
      {"POST /cmd HTTP/1.0\r\n\r\n", State::whole},
      {"GET /meters HTTP/1.1\r\nHost: x\r\n", State::partial},
      {"GE", State::partial},
      {"", State::partial},
      {"GET /meters HTTP/1.", State::partial},
      {"GET /meters HTTP/1.2\r\n", State::bad},
      {"GET /meters\r\n", State::bad},
      {"GET  /meters HTTP/1.1\r\n", State::bad},
      {"GET /meters HTTP/1.1\n", State::bad},
      {"GET /meters HTTP/1.1\r\nHost x\r\n", State::bad},
      {"GET /meters HTTP/1.1\r\n: x\r\n", State::bad},
      {"GET /meters HTTP/1.1\r\nHost: x\n", State::bad},
      {"GET /meters HTTP/1.1\r\n\rX", State::bad},
      {"\r\n\r\n", State::bad},
      {std::string(33, 'G') + " / HTTP/1.1\r\n", State::bad},
      {"GET /" + std::string(control::HeadReader::k_max_head, 'a'), State::bad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    control::HeadReader whole;
    EXPECT_EQ(whole.read(c.bytes), c.state);
    control::HeadReader bytewise;
    State last = State::partial;
    for (std::size_t n = 1; n <= c.bytes.size() && last == State::partial; ++n)
      last = bytewise.read(std::string_view(c.bytes).substr(0, n));
    EXPECT_EQ(last, c.state);
  }
  const std::string text = "GET /meters HTTP/1.1\r\nHost: x\r\nAuthorization:  Bearer t" +
                           std::string(1, '\0') + " \t\r\nauthorization: second\r\nOrigin:\r\n\r\nNEXT";
  control::HeadReader reader;
  ASSERT_EQ(reader.read(text), State::whole);
  EXPECT_EQ(reader.length(), text.size() - 4);
  const control::RequestHead head = reader.head(text);
  EXPECT_EQ(head.method, "GET");
  EXPECT_EQ(head.target, "/meters");
  ASSERT_EQ(head.fields.size(), 4u);
  EXPECT_EQ(head.first("AUTHORIZATION"), "Bearer t" + std::string(1, '\0'));
  EXPECT_EQ(head.first("origin"), "");
  EXPECT_FALSE(head.has("Sec-Fetch-Site"));
}

}  // namespace
}  // namespace control_test
