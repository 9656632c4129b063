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

bool same_name(std::string_view line, std::string_view name) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon != name.size()) return false;
  return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `until`, at least 0 and at most `cap`.
int ms_until(Clock::time_point until, Clock::duration cap) {
  const auto left = std::clamp<Clock::duration>(until - Clock::now(), Clock::duration::zero(), cap);
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// A connection's socket as the library's stream, buffered like the library's own and starting
// with the bytes read ahead of it, that notes which of the header names that mark a web page
// the request's head carries. Reads end at the request's deadline.
class WatchingStream final : public httplib::Stream {
 public:
  WatchingStream(socket_t sock, std::string ahead, Clock::time_point deadline, time_t write_s,
                 time_t write_us)
      : sock_(sock), buffer_(std::move(ahead)), deadline_(deadline), write_s_(write_s), write_us_(write_us) {}

  bool saw_origin() const { return origin_; }
  bool saw_fetch_site() const { return fetch_site_; }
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
    watch(std::string_view(ptr, n));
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
  // Header lines longer than this cannot name either header; only their start is kept.
  static constexpr std::size_t k_name_room = 32;

  void watch(std::string_view bytes) {
    for (const char c : bytes) {
      if (!in_head_) return;
      if (c != '\n') {
        if (line_.size() < k_name_room) line_ += c;
        continue;
      }
      if (line_.empty() || line_ == "\r") {
        in_head_ = false;  // the body follows, unwatched
      } else {
        origin_ = origin_ || same_name(line_, "origin");
        fetch_site_ = fetch_site_ || same_name(line_, "sec-fetch-site");
      }
      line_.clear();
    }
  }

  socket_t sock_;
  std::string buffer_;
  std::size_t taken_ = 0;
  Clock::time_point deadline_;
  time_t write_s_, write_us_;
  bool in_head_ = true;
  std::string line_;
  bool origin_ = false;
  bool fetch_site_ = false;
};

// Whether the bytes hold a whole request head: a line, then an empty line.
bool has_whole_head(std::string_view bytes) {
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    std::size_t next = i + 1;
    if (next < bytes.size() && bytes[next] == '\r') ++next;
    if (next < bytes.size() && bytes[next] == '\n') return true;
  }
  return false;
}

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

}  // namespace

// One open connection, from its accept to its close.
struct PortConnection {
  socket_t sock = INVALID_SOCKET;
  std::string client;  // the peer's address
  std::string ahead;   // read and not yet taken by a request
  // Closed at idle_until while no byte of a request is in; once one is, the request's head
  // and body must be in by request_until.
  Clock::time_point idle_until;
  std::optional<Clock::time_point> request_until;
  std::size_t served = 0;
};

// Every connection of the server: the waiting thread watches those without a whole request
// head, the readers serve one request of a ready connection at a time and give it back.
class ConnectionHub {
 public:
  // Serves one request of the connection; true to keep it open for the next.
  using Serve = std::function<bool(PortConnection&)>;

  ConnectionHub(Serve serve, std::size_t readers, Clock::duration idle, Clock::duration request)
      : serve_(std::move(serve)),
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

  // A connection just accepted (listener thread).
  void adopt(socket_t sock) {
    PortConnection c;
    c.sock = sock;
    c.client = peer_of(sock);
    c.idle_until = Clock::now() + idle_;
    {
      std::lock_guard lock(mutex_);
      int& held = per_client_[c.client];
      if (stopping_ || held >= k_per_client) {
        if (held == 0) per_client_.erase(c.client);
        close_socket(sock);
        return;
      }
      ++held;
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
  // Connections of one client address beyond this are closed as soon as they are accepted.
  static constexpr int k_per_client = 512;
  // A request head longer than this is refused by closing its connection.
  static constexpr std::size_t k_max_head = 64 * 1024;
  // The waiting thread looks at least this often whether the server is stopping.
  static constexpr auto k_slice = std::chrono::milliseconds(100);

  void wake() {
    const std::uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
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
      Clock::time_point next = Clock::now() + k_slice;
      polled.assign(1, pollfd{wake_, POLLIN, 0});
      for (const PortConnection& c : waiting) {
        polled.push_back(pollfd{c.sock, POLLIN, 0});
        next = std::min(next, c.request_until ? *c.request_until : c.idle_until);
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
            c.ahead.append(buffer, static_cast<std::size_t>(got));
          } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            open = false;
          }
        }
        if (open && !c.ahead.empty() && !c.request_until) c.request_until = now + request_;
        if (open && has_whole_head(c.ahead)) {
          hand_to_reader(std::move(c));
          continue;
        }
        if (c.ahead.size() > k_max_head || now >= (c.request_until ? *c.request_until : c.idle_until))
          open = false;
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
  Clock::duration idle_;
  Clock::duration request_;
  int wake_;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  std::vector<PortConnection> incoming_;  // accepted or given back, not yet watched
  std::deque<PortConnection> ready_;      // a whole head in, waiting for a reader
  std::map<std::string, int> per_client_;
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

bool HttpServer::open_connections() {
  if (::listen(svr_sock_, k_listen_queue) != 0) return false;
  const auto seconds = [](time_t s, time_t us) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(s) +
                                                       std::chrono::microseconds(us));
  };
  const auto serve = [this](PortConnection& c) {
    WatchingStream stream(c.sock, std::move(c.ahead), *c.request_until, write_timeout_sec_,
                          write_timeout_usec_);
    const auto restore_dropped = [&stream](httplib::Request& req) {
      if (stream.saw_origin() && !req.has_header("Origin")) req.headers.emplace("Origin", "");
      if (stream.saw_fetch_site() && !req.has_header("Sec-Fetch-Site"))
        req.headers.emplace("Sec-Fetch-Site", "");
    };
    bool closed = false;
    const bool last = ++c.served >= keep_alive_max_count_ || svr_sock_ == INVALID_SOCKET;
    const bool ok = process_request(stream, last, closed, restore_dropped);
    c.ahead = stream.take_unread();
    return ok && !closed && !last;
  };
  hub_ = std::make_unique<ConnectionHub>(serve, k_reader_threads, seconds(keep_alive_timeout_sec_, 0),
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
