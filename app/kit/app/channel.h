#pragma once
// An unbounded multi-producer channel: sending never blocks; the receiver takes without
// waiting (the frame loop) or waits (the command thread). When every sender is gone the
// receiver's wait ends; when the receiver is gone sends fail and their values are dropped.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace app::app {

template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    int senders = 0;
    bool receiver_alive = true;
  };

 public:
  class Receiver;

  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<State> s) : s_(std::move(s)) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
    Sender(const Sender& o) : Sender(o.s_) {}
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
      std::swap(s_, o.s_);
      return *this;
    }
    ~Sender() {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      if (--s_->senders == 0) s_->ready.notify_all();
    }
    // Any thread; never blocks. False (and the value dropped) when the receiver is gone.
    bool send(T value) const {
      if (!s_) return false;
      {
        std::lock_guard lock(s_->mutex);
        if (!s_->receiver_alive) return false;
        s_->queue.push_back(std::move(value));
      }
      s_->ready.notify_one();
      return true;
    }

   private:
    std::shared_ptr<State> s_;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<State> s) : s_(std::move(s)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver() {
      if (!s_) return;
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
      s_->queue.clear();
    }
    // Never blocks: the oldest value, or none.
    std::optional<T> try_recv() {
      std::lock_guard lock(s_->mutex);
      if (s_->queue.empty()) return std::nullopt;
      T v = std::move(s_->queue.front());
      s_->queue.pop_front();
      return v;
    }
    // Blocks for the next value; none once the queue is empty and every sender is gone.
    std::optional<T> recv() {
      std::unique_lock lock(s_->mutex);
      s_->ready.wait(lock, [&] { return !s_->queue.empty() || s_->senders == 0; });
      if (s_->queue.empty()) return std::nullopt;
      T v = std::move(s_->queue.front());
      s_->queue.pop_front();
      return v;
    }

   private:
    std::shared_ptr<State> s_;
  };

  // A new channel: its one receiver and a first sender (copy it for more).
  static std::pair<Sender, Receiver> make() {
    auto s = std::make_shared<State>();
    return {Sender(s), Receiver(s)};
  }
};

}  // namespace app::app
