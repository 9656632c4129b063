#include "engine/control/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/util/ascii.h"

namespace control {

namespace {

// Waits until the socket can be read (or written) or the time runs out; a signal does not cut
// the wait short.
bool wait_for(socket_t sock, short events, time_t seconds, time_t microseconds) {
  const int timeout_ms = static_cast<int>(seconds * 1000 + microseconds / 1000);
  pollfd wait{sock, events, 0};
  for (;;) {
    const int ready = poll(&wait, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (wait.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

void address_of(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A character of a method or header name (a "token" of HTTP).
bool is_token_char(unsigned char c) {
  return std::isalnum(c) != 0 || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `until`, at least 0 and at most `cap`.
int ms_until(Clock::time_point until, Clock::duration cap) {
  const auto left = std::clamp<Clock::duration>(until - Clock::now(), Clock::duration::zero(), cap);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A connection's socket as the library's stream, buffered like the library's own and starting
// with the bytes read ahead of it (the whole head, at least). Reads end at the request's deadline.
class PortStream final : public httplib::Stream {
 public:
  PortStream(socket_t sock, std::string ahead, Clock::time_point deadline, time_t write_s, time_t write_us)
      : sock_(sock), buffer_(std::move(ahead)), deadline_(deadline), write_s_(write_s), write_us_(write_us) {}

  // The bytes read but not taken by the request (the start of a next one).
  std::string take_unread() { return buffer_.substr(taken_); }

  bool is_readable() const override {
    pollfd wait{sock_, POLLIN, 0};
    for (;;) {
      const int ready = poll(&wait, 1, ms_until(deadline_, std::chrono::hours(1)));
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && (wait.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
  }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_s_, write_us_); }

  ssize_t read(char* ptr, size_t size) override {
    if (taken_ == buffer_.size()) {
      if (!is_readable()) return -1;
      buffer_.resize(k_chunk);
      ssize_t got;
      do got = recv(sock_, buffer_.data(), buffer_.size(), 0);
      while (got < 0 && errno == EINTR);
      buffer_.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      taken_ = 0;
      if (got <= 0) return got;
    }
    const std::size_t n = std::min(size, buffer_.size() - taken_);
    std::memcpy(ptr, buffer_.data() + taken_, n);
    taken_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent;
    do sent = send(sock_, ptr, size, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    address_of(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    address_of(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  static constexpr std::size_t k_chunk = 4096;

  socket_t sock_;
  std::string buffer_;
  std::size_t taken_ = 0;
  Clock::time_point deadline_;
  time_t write_s_, write_us_;
};

std::string peer_of(socket_t sock) {
  std::string ip;
  int port = 0;
  address_of(sock, true, ip, port);
  return ip;
}

void close_socket(socket_t sock) {
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

const char* reason_of(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    default:
      return "Error";
  }
}

}  // namespace

std::optional<std::string_view> RequestHead::first(std::string_view name) const {
  for (const Field& f : fields)
    if (util::ascii_equal_ci(f.name, name)) return f.value;
  return std::nullopt;
}

HeadReader::State HeadReader::read(std::string_view bytes) {
  // The library refuses longer request targets; the longest method it knows has 7 letters.
  constexpr std::size_t k_max_method = 32;
  constexpr std::size_t k_max_target = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;
  constexpr std::string_view k_version = "HTTP/1.";
  for (; at_ < bytes.size() && step_ != Step::done && step_ != Step::bad; ++at_) {
    if (at_ >= k_max_head) {
      step_ = Step::bad;
      break;
    }
    const auto c = static_cast<unsigned char>(bytes[at_]);
    switch (step_) {
      case Step::method:
        if (is_token_char(c) && count_ < k_max_method) {
          ++count_;
        } else if (c == ' ' && count_ > 0) {
          method_end_ = at_;
          target_begin_ = at_ + 1;
          count_ = 0;
          step_ = Step::target;
        } else {
          step_ = Step::bad;
        }
        break;
      case Step::target:
        if (c > ' ' && c != 0x7f && count_ < k_max_target) {
          ++count_;
        } else if (c == ' ' && count_ > 0) {
          target_end_ = at_;
          count_ = 0;
          step_ = Step::version;
        } else {
          step_ = Step::bad;
        }
        break;
      case Step::version:
        // "HTTP/1.0" or "HTTP/1.1", then the line's end.
        if (count_ < k_version.size() ? c == static_cast<unsigned char>(k_version[count_])
                                      : count_ == k_version.size() && (c == '0' || c == '1')) {
          ++count_;
        } else if (count_ == k_version.size() + 1 && c == '\r') {
          step_ = Step::line_feed;
        } else {
          step_ = Step::bad;
        }
        break;
      case Step::line_feed:
        step_ = c == '\n' ? Step::line_start : Step::bad;
        break;
      case Step::line_start:
        if (c == '\r') {
          step_ = Step::end_feed;
        } else if (is_token_char(c)) {
          spans_.push_back({at_, 0, 0});
          step_ = Step::name;
        } else {
          step_ = Step::bad;  // a folded line, a bare line feed, a line without a name
        }
        break;
      case Step::name:
        if (c == ':') {
          spans_.back().colon = at_;
          step_ = Step::value;
        } else if (!is_token_char(c)) {
          step_ = Step::bad;
        }
        break;
      case Step::value:
        if (c == '\r') {
          spans_.back().value_end = at_;
          step_ = Step::line_feed;
        } else if (c == '\n') {
          step_ = Step::bad;
        }
        break;
      case Step::end_feed:
        step_ = c == '\n' ? Step::done : Step::bad;
        break;
      case Step::done:
      case Step::bad:
        break;
    }
  }
  if (step_ == Step::done) return State::whole;
  if (step_ == Step::bad) return State::bad;
  return State::partial;
}

RequestHead HeadReader::head(std::string_view bytes) const {
  RequestHead head;
  head.method = bytes.substr(0, method_end_);
  head.target = bytes.substr(target_begin_, target_end_ - target_begin_);
  head.fields.reserve(spans_.size());
  for (const Span& s : spans_) {
    std::string_view value = bytes.substr(s.colon + 1, s.value_end - s.colon - 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    head.fields.push_back({bytes.substr(s.name, s.colon - s.name), value});
  }
  return head;
}

// One open connection, from its accept to its close.
struct PortConnection {
  socket_t sock = INVALID_SOCKET;
  std::string client;       // the peer's address
  std::uint64_t order = 0;  // accepted as the order-th connection
  std::string ahead;        // read and not yet taken by a request
  HeadReader head;          // of the request `ahead` begins
  // Closed at idle_until while no byte of a request is in; once one is, the request's head
  // and body must be in by request_until.
  Clock::time_point idle_until;
  std::optional<Clock::time_point> request_until;
  // Answered and refused: what the client still sends is read and dropped until it closes or
  // this time comes.
  std::optional<Clock::time_point> closing_until;
  bool authorised = false;  // a request head on it passed the screen
  std::size_t served = 0;
};

// Every connection of the server: the waiting thread watches those without a whole request
// head, the readers serve one request of a ready connection at a time and give it back.
class ConnectionHub {
 public:
  // Serves one request of the connection; true to keep it open for the next.
  using Serve = std::function<bool(PortConnection&)>;

  ConnectionHub(Serve serve, Screen screen, Refusal malformed, std::size_t readers, Clock::duration idle,
                Clock::duration request)
      : serve_(std::move(serve)),
        screen_(std::move(screen)),
        malformed_(std::move(malformed)),
        idle_(idle),
        request_(request),
        wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    waiter_ = std::thread([this] { wait_loop(); });
    pthread_setname_np(waiter_.native_handle(), "tembrix-ctl-hub");
    for (std::size_t i = 0; i < readers; ++i) {
      readers_.emplace_back([this] { read_loop(); });
      pthread_setname_np(readers_.back().native_handle(), "tembrix-ctl-net");
    }
  }
  ~ConnectionHub() { stop(); }
  ConnectionHub(const ConnectionHub&) = delete;
  ConnectionHub& operator=(const ConnectionHub&) = delete;

  // A connection just accepted (listener thread). A client over its limit is brought back to
  // it by the waiting thread.
  void adopt(socket_t sock) {
    PortConnection c;
    c.sock = sock;
    c.client = peer_of(sock);
    c.idle_until = Clock::now() + idle_;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) {
        close_socket(sock);
        return;
      }
      c.order = ++accepted_;
      ++per_client_[c.client];
      incoming_.push_back(std::move(c));
    }
    wake();
  }

  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && !waiter_.joinable()) return;
      stopping_ = true;
    }
    wake();
    ready_cv_.notify_all();
    if (waiter_.joinable()) waiter_.join();
    for (std::thread& t : readers_)
      if (t.joinable()) t.join();
    std::lock_guard lock(mutex_);
    for (PortConnection& c : incoming_) close_socket(c.sock);
    for (PortConnection& c : ready_) close_socket(c.sock);
    incoming_.clear();
    ready_.clear();
    per_client_.clear();
    if (wake_ >= 0) close(wake_);
    wake_ = -1;
  }

 private:
  // One client address holds at most this many connections.
  static constexpr int k_per_client = 512;
  // The waiting thread looks at least this often whether the server is stopping.
  static constexpr auto k_slice = std::chrono::milliseconds(100);
  // A refused connection is closed after this long at the latest.
  static constexpr auto k_linger = std::chrono::seconds(1);

  void wake() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
  }

  // Sends the answer (all of it fits the socket's buffer; what does not is dropped) and starts
  // closing the connection.
  static void refuse(PortConnection& c, const Refusal& r, Clock::time_point now) {
    const std::string text =
        "HTTP/1.1 " + std::to_string(r.status) + " " + reason_of(r.status) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(r.body.size()) +
        "\r\nConnection: close\r\n\r\n" + r.body;
    ssize_t sent;
    do sent = send(c.sock, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    shutdown(c.sock, SHUT_WR);
    c.ahead.clear();
    c.closing_until = now + k_linger;
  }

  // What the newest bytes make of the connection's request: false once it is to be closed.
  bool look_at_head(PortConnection& c, Clock::time_point now) {
    switch (c.head.read(c.ahead)) {
      case HeadReader::State::partial:
        return true;
      case HeadReader::State::bad:
        refuse(c, malformed_, now);
        return true;
      case HeadReader::State::whole:
        break;
    }
    if (std::optional<Refusal> refused = screen_(c.head.head(c.ahead))) {
      refuse(c, *refused, now);
      return true;
    }
    c.authorised = true;
    hand_to_reader(std::move(c));
    return false;
  }

  // Brings every client over its limit back to it, closing its waiting connections that never
  // passed the screen: refused ones first, then idle ones, then those half sent, oldest first.
  void keep_limits(std::vector<PortConnection>& waiting) {
    std::map<std::string, int> over;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [client, held] : per_client_)
        if (held > k_per_client) over[client] = held - k_per_client;
    }
    if (over.empty()) return;
    const auto rank = [](const PortConnection& c) { return c.closing_until ? 0 : c.ahead.empty() ? 1 : 2; };
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < waiting.size(); ++i)
      if (!waiting[i].authorised && over.count(waiting[i].client) != 0) candidates.push_back(i);
    std::sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
      const int ra = rank(waiting[a]), rb = rank(waiting[b]);
      return ra != rb ? ra < rb : waiting[a].order < waiting[b].order;
    });
    std::vector<bool> dropped(waiting.size(), false);
    for (const std::size_t i : candidates) {
      int& excess = over[waiting[i].client];
      if (excess <= 0) continue;
      --excess;
      dropped[i] = true;
      finish(waiting[i]);
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < waiting.size(); ++i)
      if (!dropped[i]) waiting[kept++] = std::move(waiting[i]);
    waiting.resize(kept);
  }

  // Waiting thread: watches the connections that have no whole request head.
  void wait_loop() {
    std::vector<PortConnection> waiting;
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        for (PortConnection& c : incoming_) waiting.push_back(std::move(c));
        incoming_.clear();
      }
      keep_limits(waiting);
      Clock::time_point next = Clock::now() + k_slice;
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      for (const PortConnection& c : waiting) {
        polled.push_back(pollfd{c.sock, POLLIN, 0});
        next = std::min(next, c.closing_until   ? *c.closing_until
                              : c.request_until ? *c.request_until
                                                : c.idle_until);
      }
      if (poll(polled.data(), polled.size(), ms_until(next, k_slice)) < 0 && errno != EINTR) break;
      std::uint64_t count = 0;
      while (::read(wake_, &count, sizeof count) > 0) {
      }
      const Clock::time_point now = Clock::now();
      std::vector<PortConnection> still;
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        PortConnection& c = waiting[i];
        bool open = true;
        // Entry 0 of the poll is the wake-up.
        if ((polled[i + 1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
          char buffer[4096];
          ssize_t got;
          do got = recv(c.sock, buffer, sizeof buffer, MSG_DONTWAIT);
          while (got < 0 && errno == EINTR);
          if (got > 0) {
            if (!c.closing_until) c.ahead.append(buffer, static_cast<std::size_t>(got));
          } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            open = false;
          }
        }
        if (open && !c.closing_until && !c.ahead.empty()) {
          if (!c.request_until) c.request_until = now + request_;
          // A connection given back by a reader may hold the next request whole already.
          if (!look_at_head(c, now)) continue;
        }
        const Clock::time_point until = c.closing_until   ? *c.closing_until
                                        : c.request_until ? *c.request_until
                                                          : c.idle_until;
        if (now >= until) open = false;
        if (open) {
          still.push_back(std::move(c));
        } else {
          finish(c);
        }
      }
      waiting = std::move(still);
    }
    for (PortConnection& c : waiting) finish(c);
  }

  void hand_to_reader(PortConnection c) {
    {
      std::lock_guard lock(mutex_);
      ready_.push_back(std::move(c));
    }
    ready_cv_.notify_one();
  }

  // Reader threads: one request of a ready connection, then it goes back to waiting.
  void read_loop() {
    for (;;) {
      PortConnection c;
      {
        std::unique_lock lock(mutex_);
        ready_cv_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
        if (stopping_) return;
        c = std::move(ready_.front());
        ready_.pop_front();
      }
      const bool keep = serve_(c);
      std::unique_lock lock(mutex_);
      if (!keep || stopping_) {
        lock.unlock();
        finish(c);
        continue;
      }
      c.head = HeadReader();
      c.request_until.reset();
      c.idle_until = Clock::now() + idle_;
      incoming_.push_back(std::move(c));
      lock.unlock();
      wake();
    }
  }

  void finish(PortConnection& c) {
    close_socket(c.sock);
    std::lock_guard lock(mutex_);
    if (auto it = per_client_.find(c.client); it != per_client_.end() && --it->second <= 0)
      per_client_.erase(it);
  }

  Serve serve_;
  Screen screen_;
  Refusal malformed_;
  Clock::duration idle_;
  Clock::duration request_;
  int wake_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  std::vector<PortConnection> incoming_;  // accepted or given back, not yet watched
  std::deque<PortConnection> ready_;      // a whole head in, waiting for a reader
  std::map<std::string, int> per_client_;
  std::uint64_t accepted_ = 0;
  bool stopping_ = false;
  std::thread waiter_;
  std::vector<std::thread> readers_;
};

namespace {

// Readers serve ready requests; more of them only let more commands queue for the control
// thread, which answers one at a time.
constexpr std::size_t k_reader_threads = 4;
// Connections the system queues before the listener accepts them.
constexpr int k_listen_queue = 1024;

}  // namespace

HttpServer::HttpServer() {
  // The listener's own pool only hands each accepted connection over; it never waits on one.
  new_task_queue = [] { return new httplib::ThreadPool(1); };
}

HttpServer::~HttpServer() { close_connections(); }

bool HttpServer::open_connections(Screen screen, Refusal malformed) {
  if (::listen(svr_sock_, k_listen_queue) != 0) return false;
  const auto seconds = [](time_t s, time_t us) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(s) +
                                                       std::chrono::microseconds(us));
  };
  const auto serve = [this](PortConnection& c) {
    PortStream stream(c.sock, std::move(c.ahead), *c.request_until, write_timeout_sec_, write_timeout_usec_);
    bool closed = false;
    const bool last = ++c.served >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    const bool ok = process_request(stream, last, closed, nullptr);
    c.ahead = stream.take_unread();
    return ok && !closed && !last;
  };
  hub_ = std::make_unique<ConnectionHub>(serve, std::move(screen), std::move(malformed), k_reader_threads,
                                         seconds(keep_alive_timeout_sec_, 0),
                                         seconds(read_timeout_sec_, read_timeout_usec_));
  return true;
}

void HttpServer::close_connections() {
  if (hub_) hub_->stop();
}

bool HttpServer::process_and_close_socket(socket_t sock) {
  if (hub_) {
    hub_->adopt(sock);
  } else {
    close_socket(sock);
  }
  return true;
}

}  // namespace control
