#pragma once
// Hands immutable shared objects (loaded instruments, kits) from engine-side threads to one
// audio-thread reader without locks, and takes them back so that the audio thread never
// frees one.
//
// Publishers (any thread but the audio thread) exchange an atomic pointer to a heap holder
// of the reference. The reader, at the top of its block, exchanges that pointer with null:
// the holder it got is then its own until it retires it onto a fixed ring. The reader keeps
// two holders: the object it plays now and the one it still fades out. Publishers and
// `collect` free the retired holders, so the last reference of an object is never dropped
// on the audio thread. The reader only takes when the ring has room for what a switch
// retires, so it never has to free nor wait.

#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>

namespace util {

template <class T>
class Handoff {
 public:
  using Ref = std::shared_ptr<const T>;

  Handoff() = default;
  ~Handoff() {
    collect();
    delete pending_.exchange(nullptr);
    delete current_;
    delete fading_;
  }
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Engine side; any thread. Publishes `ref` (null: nothing to play) for the reader's next
  // take; a publish the reader never took is dropped. Publishing the object already
  // published does nothing.
  void publish(Ref ref) {
    std::lock_guard lock(mutex_);
    drain();
    if (have_published_ && ref == published_.lock()) return;
    published_ = ref;
    have_published_ = true;
    delete pending_.exchange(new Ref(std::move(ref)), std::memory_order_acq_rel);
  }
  // Engine side. The newest published reference.
  Ref published() const {
    std::lock_guard lock(mutex_);
    return published_.lock();
  }
  // Engine side. Frees what the reader retired; returns how many holders it freed.
  std::size_t collect() {
    std::lock_guard lock(mutex_);
    return drain();
  }

  // Reader (audio thread), one only. Takes a newly published object: the one played so far
  // becomes the fading one and the fading one is retired. False when nothing new came, when
  // the new object is the one playing, or when the ring lacks room (it tries again next call).
  bool take() noexcept {
    if (pending_.load(std::memory_order_relaxed) == nullptr || room() < 2) return false;
    const Ref* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr) return false;
    if (current_ != nullptr && current_->get() == next->get()) {
      push(next);
      return false;
    }
    if (fading_ != nullptr) push(fading_);
    fading_ = current_;
    current_ = next;
    return true;
  }
  // Reader. Retires the fading object once nothing plays it; keeps it while the ring is full.
  void drop_fading() noexcept {
    if (fading_ != nullptr && room() >= 1) {
      push(fading_);
      fading_ = nullptr;
    }
  }
  // Reader (or the engine side between blocks). The object played now and the one fading.
  const T* current() const noexcept { return current_ != nullptr ? current_->get() : nullptr; }
  const T* fading() const noexcept { return fading_ != nullptr ? fading_->get() : nullptr; }

 private:
  static constexpr std::size_t k_retire = 16;

  std::size_t room() const noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    return k_retire - (head - tail);
  }
  void push(const Ref* holder) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    retired_[head % k_retire] = holder;
    head_.store(head + 1, std::memory_order_release);
  }
  std::size_t drain() {
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t freed = 0;
    for (; tail != head; ++tail, ++freed) {
      delete retired_[tail % k_retire];
      retired_[tail % k_retire] = nullptr;
    }
    tail_.store(tail, std::memory_order_release);
    return freed;
  }

  std::atomic<const Ref*> pending_{nullptr};
  const Ref* current_ = nullptr;  // reader's own
  const Ref* fading_ = nullptr;   // reader's own
  std::array<const Ref*, k_retire> retired_{};
  std::atomic<std::size_t> head_{0};  // written by the reader
  std::atomic<std::size_t> tail_{0};  // written by the engine side

  mutable std::mutex mutex_;  // publishers and collectors only; the reader never takes it
  // Weak: the holders own the object, so a device counts once among an object's users.
  std::weak_ptr<const T> published_;
  bool have_published_ = false;
};

}  // namespace util
