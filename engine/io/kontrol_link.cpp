#include "engine/io/kontrol_link.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/io_driver/midi.h"

namespace kontrol {

namespace {

struct Link {
  std::string port;
  Sender send;
  std::map<std::uint32_t, Message> sent;  // per message key, the bytes sent last
  std::uint64_t generation = 0;
};

std::mutex g_link_mutex;
std::optional<Link> g_link;
std::uint64_t g_generation = 0;
std::atomic<std::uint8_t> g_handshake{0};

std::mutex g_queue_mutex;
std::vector<Act> g_queue;

std::mutex g_waker_mutex;
std::function<void()> g_waker;

void wake() {
  std::lock_guard lock(g_waker_mutex);
  if (g_waker) g_waker();
}

// The greeting's retries: each waits, stops once the keyboard answered or its link went, and
// greets again.
void hello_retries(std::uint64_t generation, std::chrono::milliseconds every) {
  pthread_setname_np(pthread_self(), "tembrix-kontrol-hello");
  for (int i = 0; i < k_hello_retries; ++i) {
    std::this_thread::sleep_for(every);
    if (g_handshake.load() != 0) return;
    std::lock_guard lock(g_link_mutex);
    if (!g_link || g_link->generation != generation) return;
    g_link->send(cc_message(0x01, k_hello_value));
  }
}

}  // namespace

void attach(std::string_view daw_port) {
  const std::optional<std::vector<std::string>> destinations =
      io_driver::midi_destinations("tembrix-kontrol");
  if (!destinations) return;
  const std::optional<std::string> out = out_port_for(daw_port, *destinations);
  if (!out) return;
  auto output = io_driver::MidiOutput::open(*out, 0, "tembrix-kontrol", "tembrix-kontrol");
  if (!output) return;
  std::shared_ptr<io_driver::MidiOutput> port = std::move(*output);
  attach_with(std::string(daw_port), [port](const Message& m) { (void)port->send(m.data(), m.size()); });
}

void attach_with(std::string daw_port, Sender send, std::chrono::milliseconds retry_every) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(g_link_mutex);
    g_handshake.store(0);
    send(cc_message(0x01, k_hello_value));
    generation = ++g_generation;
    g_link = Link{std::move(daw_port), std::move(send), {}, generation};
  }
  std::thread(hello_retries, generation, retry_every).detach();
}

void detach() {
  std::optional<Link> link;
  {
    std::lock_guard lock(g_link_mutex);
    link.swap(g_link);
    if (link) {
      for (std::uint32_t n = 0; n < 8; ++n) link->send(sysex(0x40, 0, n));
      link->send(cc_message(0x02, 0));
    }
  }
  g_handshake.store(0);
}

void on_midi(const std::uint8_t* bytes, std::size_t n) {
  const Decoded d = decode(bytes, n);
  if (d.hello_reply) {
    std::lock_guard lock(g_link_mutex);
    g_handshake.store(*d.hello_reply);
    if (g_link) g_link->sent.clear();  // the next update sends the whole view
  } else if (d.act) {
    std::lock_guard lock(g_queue_mutex);
    if (g_queue.size() < k_queue_max) g_queue.push_back(*d.act);
  } else {
    return;
  }
  wake();
}

void update(const View& view) {
  if (g_handshake.load() == 0) return;
  std::lock_guard lock(g_link_mutex);
  if (!g_link) return;
  for (Keyed& m : encode(view)) {
    auto it = g_link->sent.find(m.key);
    if (it != g_link->sent.end() && it->second == m.bytes) continue;
    g_link->send(m.bytes);
    g_link->sent[m.key] = std::move(m.bytes);
  }
}

std::optional<std::pair<std::string, std::uint8_t>> connected() {
  const std::uint8_t value = g_handshake.load();
  if (value == 0) return std::nullopt;
  std::lock_guard lock(g_link_mutex);
  if (!g_link) return std::nullopt;
  return std::make_pair(g_link->port, value);
}

void set_waker(std::function<void()> waker) {
  std::function<void()> old;
  {
    std::lock_guard lock(g_waker_mutex);
    old = std::exchange(g_waker, std::move(waker));
  }
}

std::vector<Act> take_actions() {
  std::lock_guard lock(g_queue_mutex);
  return std::exchange(g_queue, {});
}

}  // namespace kontrol
