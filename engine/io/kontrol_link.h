#pragma once
// The link to one keyboard controller of an engine: its DAW port's output, the greeting and
// its retries, the mirror of the interface's state (only what changed is sent), the queue of
// the keyboard's actions and the waker that tells the interface of them.
// The io thread attaches and detaches, the keyboard's input callback feeds `on_midi`, the
// interface thread updates, asks and takes; they meet in the link's, the queue's and the
// waker's mutexes and one atomic handshake value.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/io/kontrol.h"

namespace engine {
class Engine;
}

namespace kontrol {

// Sends one message to the keyboard; failures are the sender's to ignore.
using Sender = std::function<void(const Message&)>;

inline constexpr std::size_t k_queue_max = 256;
inline constexpr int k_hello_retries = 4;

// An engine's link to one keyboard controller (the engine keeps it: Engine::own). Made and
// held by a shared pointer: the greeting's retries hold it weakly.
class Link : public std::enable_shared_from_this<Link> {
 public:
  // Io thread. Finds the keyboard's destination for the DAW input port `daw_port`, opens the
  // output port "tembrix-kontrol" of the client "tembrix-kontrol" towards it and links; nothing
  // when there is no such destination or the port cannot be made.
  void attach(std::string_view daw_port);
  // The link over `send`, greeting the keyboard and retrying the greeting `k_hello_retries`
  // times `retry_every` apart on the thread "tembrix-kontrol-hello" until it answers. A link
  // stored before is dropped without a goodbye.
  void attach_with(std::string daw_port, Sender send,
                   std::chrono::milliseconds retry_every = std::chrono::seconds(3));
  // Empties the keyboard's slots, says goodbye and drops the link, if there is one.
  void detach();

  // The keyboard input callback's target: one incoming message.
  void on_midi(const std::uint8_t* bytes, std::size_t n);

  // Interface thread. Mirrors `view` to a keyboard that answered: sends each message whose
  // bytes differ from those last sent under its key.
  void update(const View& view);
  // The DAW port's name and the keyboard's answer while a link exists and the keyboard answered.
  std::optional<std::pair<std::string, std::uint8_t>> connected();
  // Replaces the waker, called (on the keyboard's thread) after each message that did something.
  void set_waker(std::function<void()> waker);
  // The queued actions, taken whole.
  std::vector<Act> take_actions();

 private:
  struct Out {
    std::string port;
    Sender send;
    std::map<std::uint32_t, Message> sent;  // per message key, the bytes sent last
    std::uint64_t generation = 0;
  };

  void wake();
  // One retry of the greeting of link `generation`; false once the keyboard answered or the
  // link went.
  bool greet_again(std::uint64_t generation);

  std::mutex link_mutex_;
  std::optional<Out> link_;
  std::uint64_t generation_ = 0;
  std::atomic<std::uint8_t> handshake_{0};

  std::mutex queue_mutex_;
  std::vector<Act> queue_;

  std::mutex waker_mutex_;
  std::function<void()> waker_;
};
// The engine's link (its io thread attaches it, its window's frame loop reads it). Any thread.
std::shared_ptr<Link> link_of(engine::Engine& engine);

}  // namespace kontrol
