#pragma once
// A lock-free single-producer single-consumer ring of fixed capacity. A push into a full
// ring drops the item; a pop from an empty ring yields nothing. Made once (allocates);
// push and pop never allocate and are safe on the audio thread.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace io {

template <class T>
class SpscRing {
 public:
  explicit SpscRing(std::size_t capacity) : slots_(capacity + 1) {}

  bool push(const T& value) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t next = (head + 1) % slots_.size();
    if (next == tail_.load(std::memory_order_acquire)) return false;
    slots_[head] = value;
    head_.store(next, std::memory_order_release);
    return true;
  }

  std::optional<T> pop() noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail == head_.load(std::memory_order_acquire)) return std::nullopt;
    T value = slots_[tail];
    tail_.store((tail + 1) % slots_.size(), std::memory_order_release);
    return value;
  }

  std::size_t capacity() const noexcept { return slots_.size() - 1; }

 private:
  std::vector<T> slots_;
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};

// The two ends of one ring; each end has one user at a time (its holder's mutex).
template <class T>
struct Producer {
  std::shared_ptr<SpscRing<T>> ring;
  bool push(const T& value) noexcept { return ring && ring->push(value); }
};

template <class T>
struct Consumer {
  std::shared_ptr<SpscRing<T>> ring;
  std::optional<T> pop() noexcept { return ring ? ring->pop() : std::nullopt; }
};

template <class T>
std::pair<Producer<T>, Consumer<T>> make_ring(std::size_t capacity) {
  auto ring = std::make_shared<SpscRing<T>>(capacity);
  return {Producer<T>{ring}, Consumer<T>{ring}};
}

// A ring end behind its own small mutex, so that the io thread can replace it and several
// MIDI sources can share one producer.
template <class T>
struct Guarded {
  std::mutex mutex;
  T value{};
};

}  // namespace io
