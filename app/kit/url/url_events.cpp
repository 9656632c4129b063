/*
 * Passes links between processes over a Unix stream socket. A sender connects, writes one link and
 * closes; the listener's thread reads until that close, filters the text, queues it and asks for a
 * repaint. The queue's mutex is what lets that thread push while another takes. Whether a
 * connection succeeds is the test for a running program, and it decides if the socket file is kept
 * or replaced.
 */
#include "app/kit/url/url_events.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "app/kit/shell/shell.h"
#include "engine/engine/thread_name.h"
#include "engine/platform/folders.h"

namespace app::url {
namespace {

constexpr std::size_t k_max_urls = 4;
constexpr std::size_t k_max_units = 200;
constexpr std::size_t k_max_message = 4096;

// Counts from lead bytes alone without validating: a two-byte "é" counts 1, a four-byte emoji 2.
std::size_t utf16_units(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    n += c >= 0xF0 ? 2 : 1;            // four-byte sequences are surrogate pairs
  }
  return n;
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = path.string();
  // The terminating null must fit too, hence the extra byte; a longer path is refused, not cut to
  // a different name.
  if (p.size() + 1 > sizeof addr.sun_path) return std::nullopt;
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  return addr;
}

int connect_to(const std::filesystem::path& path) {
  auto addr = address_of(path);
  if (!addr) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Owns the thread, the descriptor and the socket file. The thread polls the descriptor, so it is
// joined before the close; destruction therefore waits for a poll or a read in progress to end. An
// empty path makes the removal do nothing, which is how a listener that never bound leaves another
// program's socket alone.
struct Listener {
  int fd = -1;
  std::filesystem::path path;
  std::atomic<bool> stop{false};
  std::thread thread;
  ~Listener() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (fd >= 0) close(fd);
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

bool is_app_url(std::string_view t) noexcept {
  constexpr std::string_view scheme = "tembrix:";
  if (t.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = t[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

bool UrlQueue::push(std::string url) {
  if (utf16_units(url) > k_max_units) return false;
  std::lock_guard lock(mutex_);
  urls_.push_back(std::move(url));
  while (urls_.size() > k_max_urls) urls_.pop_front();
  return true;
}

std::optional<std::string> UrlQueue::take(std::size_t capacity) {
  if (capacity == 0) return std::nullopt;
  std::string url;
  {
    std::lock_guard lock(mutex_);
    if (urls_.empty()) return std::nullopt;
    url = std::move(urls_.front());
    urls_.pop_front();
  }
  // Checked after the pop, so an oversized link cannot block the ones behind it.
  if (url.size() > capacity) return std::nullopt;
  return url;
}

std::filesystem::path socket_path() { return platform::settings_dir() / "url.sock"; }

namespace {

// True when a running program answers at `path`; otherwise what lies there is removed.
bool answered_or_removed(const std::filesystem::path& path) {
  if (const int other = connect_to(path); other >= 0) {
    close(other);
    return true;
  }
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return false;
}

}  // namespace

void remove_stale_socket() { (void)answered_or_removed(socket_path()); }

std::shared_ptr<void> listen(std::shared_ptr<UrlQueue> q, std::shared_ptr<shell::Context> ui) {
  auto l = std::make_shared<Listener>();
  l->path = socket_path();
  auto addr = address_of(l->path);
  if (!addr) return nullptr;
  std::error_code ec;
  std::filesystem::create_directories(l->path.parent_path(), ec);
  if (answered_or_removed(l->path)) {  // another running program owns the socket
    l->path.clear();
    return nullptr;
  }
  l->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l->fd < 0) return nullptr;
  // The mask makes bind create the socket file without group or other access; it is process-wide,
  // so it is put back at once.
  const mode_t old = umask(077);
  const int bound = bind(l->fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  umask(old);
  if (bound != 0 || ::listen(l->fd, 8) != 0) {
    l->path.clear();
    return nullptr;
  }
  // The thread gets a plain pointer because a shared one would keep the listener alive and its
  // destructor would never run; the join there keeps the pointer valid.
  Listener* raw = l.get();
  l->thread = std::thread([raw, q = std::move(q), ui = std::move(ui)] {
    engine::name_this_thread("tembrix-url");
    while (!raw->stop) {
      pollfd p{raw->fd, POLLIN, 0};
      // The 200 ms limit lets an idle thread notice the stop flag.
      if (poll(&p, 1, 200) <= 0) continue;
      const int c = accept4(raw->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string message;
      char buf[512];
      pollfd cp{c, POLLIN, 0};
      // Ends at the sender's close, a second of silence, or once past the limit. The last read may
      // overshoot, up to 4096 + 512 bytes, which lets the size check below reject a long message
      // instead of accepting a cut one.
      while (message.size() <= k_max_message && poll(&cp, 1, 1000) > 0) {
        const ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        message.append(buf, static_cast<std::size_t>(n));
      }
      close(c);
      while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
      if (message.size() > k_max_message || !is_app_url(message)) continue;
      if (q->push(std::move(message)) && ui) ui->request_repaint();
    }
  });
  return l;
}

bool forward(std::string_view url) {
  const int fd = connect_to(socket_path());
  if (fd < 0) return false;
  std::size_t sent = 0;
  // A stream write may take only part of the bytes, so it continues from where the last one
  // stopped. Success means the socket took them all, not that the link was queued.
  while (sent < url.size()) {
    const ssize_t n = write(fd, url.data() + sent, url.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  close(fd);
  return sent == url.size();
}

const std::shared_ptr<UrlQueue>& queue() {
  static const std::shared_ptr<UrlQueue> q = std::make_shared<UrlQueue>();
  return q;
}

}  // namespace app::url
