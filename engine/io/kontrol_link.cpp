/*
 * Keeps one keyboard greeted, mirrored and listened to. A link starts with a hello, which a
 * detached thread repeats until a reply sets the handshake value; while that is 0, update sends
 * nothing. After a reply, update sends what changed in the view, and on_midi queues actions and
 * calls the waker so that the interface comes to take them. The link with its cache, the action
 * queue and the waker each have their own mutex, and no method here holds two of them at once.
 */
#include "engine/io/kontrol_link.h"

#include <pthread.h>

#include <thread>

#include "engine/engine/engine.h"
#include "engine/io_driver/midi.h"

namespace kontrol {

void Link::wake() {
  std::lock_guard lock(waker_mutex_);
  // Called under the mutex, so set_waker cannot return while the old waker still runs. A waker
  // that calls set_waker itself would deadlock.
  if (waker_) waker_();
}

bool Link::greet_again(std::uint64_t generation) {
  if (handshake_.load() != 0) return false;
  std::lock_guard lock(link_mutex_);
  // A thread left over from an earlier attach_with carries an older number, so it stops here and
  // does not greet the newer link.
  if (!link_ || link_->generation != generation) return false;
  link_->send(cc_message(0x01, k_hello_value));
  return true;
}

void Link::attach(std::string_view daw_port) {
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

void Link::attach_with(std::string daw_port, Sender send, std::chrono::milliseconds retry_every) {
  std::uint64_t generation = 0;
  {
    // Held across the reset, the hello and the storing of the link: on_midi takes the same mutex
    // for a reply, so a quick answer is neither erased by the reset nor met by an empty link_.
    std::lock_guard lock(link_mutex_);
    handshake_.store(0);
    send(cc_message(0x01, k_hello_value));
    generation = ++generation_;
    link_ = Out{std::move(daw_port), std::move(send), {}, generation};
  }
  // The greeting's retries: each waits, stops once the keyboard answered, its link went or the
  // engine ended, and greets again.
  std::thread([weak = weak_from_this(), generation, retry_every] {
    pthread_setname_np(pthread_self(), "tembrix-kontrol-hello");
    for (int i = 0; i < k_hello_retries; ++i) {
      std::this_thread::sleep_for(retry_every);
      // The strong pointer lasts for one pass, so the thread does not keep the Link alive while it
      // sleeps. With the default spacing the retries come about 3, 6, 9 and 12 seconds after the
      // first hello.
      const std::shared_ptr<Link> self = weak.lock();
      if (!self || !self->greet_again(generation)) return;
    }
  }).detach();
}

void Link::detach() {
  // Declared outside the locked block so that the sender, and whatever it owns, is destroyed after
  // the mutex is released.
  std::optional<Out> link;
  {
    std::lock_guard lock(link_mutex_);
    link.swap(link_);
    if (link) {
      for (std::uint32_t n = 0; n < 8; ++n) link->send(sysex(0x40, 0, n));
      link->send(cc_message(0x02, 0));
    }
  }
  handshake_.store(0);
}

void Link::on_midi(const std::uint8_t* bytes, std::size_t n) {
  const Decoded d = decode(bytes, n);
  if (d.hello_reply) {
    std::lock_guard lock(link_mutex_);
    handshake_.store(*d.hello_reply);
    if (link_) link_->sent.clear();  // the next update sends the whole view
  } else if (d.act) {
    std::lock_guard lock(queue_mutex_);
    // When 256 actions are waiting, a new one is dropped and the older ones keep their order.
    if (queue_.size() < k_queue_max) queue_.push_back(*d.act);
  } else {
    return;
  }
  wake();
}

void Link::update(const View& view) {
  if (handshake_.load() == 0) return;
  std::lock_guard lock(link_mutex_);
  if (!link_) return;
  for (Keyed& m : encode(view)) {
    auto it = link_->sent.find(m.key);
    if (it != link_->sent.end() && it->second == m.bytes) continue;
    link_->send(m.bytes);
    // Moves the bytes into the cache, so this must follow the send that still reads them.
    link_->sent[m.key] = std::move(m.bytes);
  }
}

std::optional<std::pair<std::string, std::uint8_t>> Link::connected() {
  const std::uint8_t value = handshake_.load();
  if (value == 0) return std::nullopt;
  std::lock_guard lock(link_mutex_);
  if (!link_) return std::nullopt;
  return std::make_pair(link_->port, value);
}

void Link::set_waker(std::function<void()> waker) {
  // Outlives the lock, so the old waker's captures are destroyed without the mutex held.
  std::function<void()> old;
  {
    std::lock_guard lock(waker_mutex_);
    old = std::exchange(waker_, std::move(waker));
  }
}

std::vector<Act> Link::take_actions() {
  std::lock_guard lock(queue_mutex_);
  return std::exchange(queue_, {});
}

std::shared_ptr<Link> link_of(engine::Engine& engine) { return engine.own<Link>(); }

}  // namespace kontrol
