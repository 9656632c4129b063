#pragma once
// A lock-free single-producer single-consumer ring of fixed capacity, split into its two
// ends so that each end can be handed to the one thread that uses it. A push into a full
// ring and a pop from an empty one fail instead of waiting; nothing here allocates after
// make_ring.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace util {

namespace ring_detail {
template <class T>
struct Core {
  explicit Core(std::size_t capacity) : slots(new T[capacity > 0 ? capacity : 1]()), size(capacity) {}
  std::unique_ptr<T[]> slots;
  std::size_t size;
  // Monotonic counts of items written and read; their difference is the fill level.
  alignas(64) std::atomic<std::uint64_t> written{0};
  alignas(64) std::atomic<std::uint64_t> read{0};
};
}  // namespace ring_detail

template <class T>
class RingProducer {
 public:
  RingProducer() = default;
  explicit RingProducer(std::shared_ptr<ring_detail::Core<T>> core) : core_(std::move(core)) {}

  // Producer thread only.
  bool push(const T& item) noexcept {
    if (!core_) return false;
    const std::uint64_t w = core_->written.load(std::memory_order_relaxed);
    if (w - core_->read.load(std::memory_order_acquire) >= core_->size) return false;
    core_->slots[w % core_->size] = item;
    core_->written.store(w + 1, std::memory_order_release);
    return true;
  }
  std::size_t free_space() const noexcept {
    if (!core_) return 0;
    return core_->size - std::size_t(core_->written.load(std::memory_order_relaxed) -
                                     core_->read.load(std::memory_order_acquire));
  }
  std::size_t capacity() const noexcept { return core_ ? core_->size : 0; }
  explicit operator bool() const noexcept { return bool(core_); }

 private:
  std::shared_ptr<ring_detail::Core<T>> core_;
};

template <class T>
class RingConsumer {
 public:
  RingConsumer() = default;
  explicit RingConsumer(std::shared_ptr<ring_detail::Core<T>> core) : core_(std::move(core)) {}

  // Consumer thread only.
  bool pop(T& out) noexcept {
    if (!core_) return false;
    const std::uint64_t r = core_->read.load(std::memory_order_relaxed);
    if (core_->written.load(std::memory_order_acquire) == r) return false;
    out = core_->slots[r % core_->size];
    core_->read.store(r + 1, std::memory_order_release);
    return true;
  }
  std::size_t size() const noexcept {
    if (!core_) return 0;
    return std::size_t(core_->written.load(std::memory_order_acquire) -
                       core_->read.load(std::memory_order_relaxed));
  }
  // Drops up to n of the oldest items; returns how many were dropped.
  std::size_t discard(std::size_t n) noexcept {
    if (!core_) return 0;
    const std::size_t k = n < size() ? n : size();
    core_->read.fetch_add(k, std::memory_order_release);
    return k;
  }
  std::size_t capacity() const noexcept { return core_ ? core_->size : 0; }
  explicit operator bool() const noexcept { return bool(core_); }

 private:
  std::shared_ptr<ring_detail::Core<T>> core_;
};

template <class T>
std::pair<RingProducer<T>, RingConsumer<T>> make_ring(std::size_t capacity) {
  auto core = std::make_shared<ring_detail::Core<T>>(capacity);
  return {RingProducer<T>(core), RingConsumer<T>(core)};
}

}  // namespace util
