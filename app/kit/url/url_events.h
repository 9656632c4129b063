#pragma once
// Links in the program's scheme ("tembrix:..."). The desktop hands a clicked link to a new
// process (desktop entry with x-scheme-handler/tembrix); that process forwards it over a Unix
// socket in the settings folder to the running program, whose listener keeps the newest few
// in a queue that the frame loop takes from, one per frame.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace app::shell {
class Context;
}

namespace app::url {

// Whether the text begins with "tembrix:" (ASCII letters in any case).
bool is_app_url(std::string_view text) noexcept;

// The received links, oldest first; the newest 4 are kept. Any thread.
class UrlQueue {
 public:
  // Links longer than 200 UTF-16 code units are ignored; whether it was queued.
  bool push(std::string url);
  // The oldest link, removed. Its UTF-8 bytes must fit `capacity`, else it is dropped and the
  // result is none; a capacity of 0 leaves the queue as it is.
  std::optional<std::string> take(std::size_t capacity);

 private:
  std::mutex mutex_;
  std::deque<std::string> urls_;
};

// The socket the running program listens on: "url.sock" in the settings folder.
std::filesystem::path socket_path();

// Removes what lies at the socket's path when no running program answers on it: the socket a
// crashed run left. Any thread; the program's start calls it.
void remove_stale_socket();

// Starts the listener thread on the socket (private to the user). A stale socket left by a
// crashed run is replaced; when another running program answers on it, nothing is started.
// Each connection carries one link (at most 4 KiB); links outside the scheme are ignored.
// Returns a handle that stops the listener when dropped.
std::shared_ptr<void> listen(std::shared_ptr<UrlQueue> queue, std::shared_ptr<shell::Context> ui);

// Sends the link to the running program; false when none listens.
bool forward(std::string_view url);

// The process-wide queue the frame loop takes from.
const std::shared_ptr<UrlQueue>& queue();

}  // namespace app::url
