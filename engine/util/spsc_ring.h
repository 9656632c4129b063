#pragma once
// A lock-free single-producer single-consumer ring of fixed capacity, split into its two
// ends so that each end can be handed to the one thread that uses it. A push into a full
// ring and a pop from an empty one fail instead of waiting; nothing here allocates after
// make_ring. The bulk forms move as many items as fit (or as are there) with at most two
// copies, one at the end of the storage and one at its start, and one acquire and one
// release per call, so a block of samples costs the same fences as a single item.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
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

// Copies `count` items into the ring's storage from slot `at` on, wrapping at its end.
template <class T>
void copy_in(Core<T>& core, std::uint64_t at, const T* from, std::size_t count) noexcept {
  static_assert(std::is_trivially_copyable_v<T>, "bulk ring copies are plain copies");
  const std::size_t first = static_cast<std::size_t>(at % core.size);
  const std::size_t head = std::min(count, core.size - first);
  std::memcpy(core.slots.get() + first, from, head * sizeof(T));
  std::memcpy(core.slots.get(), from + head, (count - head) * sizeof(T));
}

// Copies `count` items out of the ring's storage from slot `at` on, wrapping at its end.
template <class T>
void copy_out(const Core<T>& core, std::uint64_t at, T* to, std::size_t count) noexcept {
  static_assert(std::is_trivially_copyable_v<T>, "bulk ring copies are plain copies");
  const std::size_t first = static_cast<std::size_t>(at % core.size);
  const std::size_t head = std::min(count, core.size - first);
  std::memcpy(to, core.slots.get() + first, head * sizeof(T));
  std::memcpy(to + head, core.slots.get(), (count - head) * sizeof(T));
}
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
  // Producer thread only. Pushes the first items of `items` that fit, in order; returns how
  // many went in (the rest is the caller's to drop or keep).
  std::size_t push(std::span<const T> items) noexcept {
    if (!core_ || items.empty()) return 0;
    const std::uint64_t w = core_->written.load(std::memory_order_relaxed);
    const std::size_t room = core_->size - std::size_t(w - core_->read.load(std::memory_order_acquire));
    const std::size_t n = std::min(room, items.size());
    if (n == 0) return 0;
    ring_detail::copy_in(*core_, w, items.data(), n);
    core_->written.store(w + n, std::memory_order_release);
    return n;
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
  // Consumer thread only. The oldest item, or nothing when the ring is empty.
  std::optional<T> pop() noexcept {
    T value{};
    if (!pop(value)) return std::nullopt;
    return value;
  }
  // Consumer thread only. Pops the oldest items into the front of `out`, as many as are
  // there and fit; returns how many.
  std::size_t pop(std::span<T> out) noexcept {
    if (!core_ || out.empty()) return 0;
    const std::uint64_t r = core_->read.load(std::memory_order_relaxed);
    const std::size_t n =
        std::min(std::size_t(core_->written.load(std::memory_order_acquire) - r), out.size());
    if (n == 0) return 0;
    ring_detail::copy_out(*core_, r, out.data(), n);
    core_->read.store(r + n, std::memory_order_release);
    return n;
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
