#include "engine/control/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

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

// A connection's socket as the library's stream, buffered like the library's own, that notes
// which of the header names that mark a web page the current request's head carries.
class WatchingStream final : public httplib::Stream {
 public:
  WatchingStream(socket_t sock, time_t read_s, time_t read_us, time_t write_s, time_t write_us)
      : sock_(sock), read_s_(read_s), read_us_(read_us), write_s_(write_s), write_us_(write_us) {}

  // Before each request of the connection.
  void new_request() {
    in_head_ = true;
    line_.clear();
    origin_ = false;
    fetch_site_ = false;
  }
  bool saw_origin() const { return origin_; }
  bool saw_fetch_site() const { return fetch_site_; }

  bool is_readable() const override { return wait_for(sock_, POLLIN, read_s_, read_us_); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, write_s_, write_us_); }

  ssize_t read(char* ptr, size_t size) override {
    if (buffered_ == taken_) {
      if (!is_readable()) return -1;
      ssize_t got;
      do got = recv(sock_, buffer_.data(), buffer_.size(), 0);
      while (got < 0 && errno == EINTR);
      if (got <= 0) return got;
      buffered_ = static_cast<std::size_t>(got);
      taken_ = 0;
    }
    const std::size_t n = std::min(size, buffered_ - taken_);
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
  time_t read_s_, read_us_, write_s_, write_us_;
  std::array<char, 4096> buffer_{};
  std::size_t buffered_ = 0;
  std::size_t taken_ = 0;
  bool in_head_ = true;
  std::string line_;
  bool origin_ = false;
  bool fetch_site_ = false;
};

}  // namespace

// How often an idle keep-alive connection looks whether the server is stopping.
constexpr time_t k_idle_slice_us = 50'000;

bool HttpServer::process_and_close_socket(socket_t sock) {
  WatchingStream stream(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
  const auto restore_dropped = [&stream](httplib::Request& req) {
    if (stream.saw_origin() && !req.has_header("Origin")) req.headers.emplace("Origin", "");
    if (stream.saw_fetch_site() && !req.has_header("Sec-Fetch-Site"))
      req.headers.emplace("Sec-Fetch-Site", "");
  };
  bool ok = true;
  for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    // An idle connection is let go after the keep-alive time-out; a stopping server ends the
    // wait within one slice of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    bool readable = false;
    while (svr_sock_ != INVALID_SOCKET && std::chrono::steady_clock::now() < until) {
      if (wait_for(sock, POLLIN, 0, k_idle_slice_us)) {
        readable = true;
        break;
      }
    }
    if (!readable) break;
    stream.new_request();
    bool closed = false;
    ok = process_request(stream, left == 1, closed, restore_dropped);
    if (!ok || closed) break;
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return ok;
}

}  // namespace control
