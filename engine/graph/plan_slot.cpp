/*
 * Passes heap-allocated plan holders between threads through one atomic pending pointer and a ring
 * of retired ones. Acquiring swaps the pending holder in as current and queues the former one,
 * which a later publish or collect deletes. The mutex serialises only the engine-side calls;
 * acquire never takes it.
 */
#include "engine/graph/plan_slot.h"

namespace graph {

PlanSlot::PlanSlot(PlanPtr initial) : current_(new PlanPtr(initial)), published_(std::move(initial)) {}

PlanSlot::~PlanSlot() {
  collect();
  // The audio side must have stopped acquiring by now, as current_ is deleted without
  // synchronisation.
  delete pending_.exchange(nullptr);
  delete current_;
}

void PlanSlot::publish(PlanPtr plan) {
  auto* holder = new PlanPtr(plan);
  std::lock_guard lock(engine_mutex_);
  PlanPtr* untaken = pending_.exchange(holder, std::memory_order_acq_rel);
  delete untaken;
  published_ = std::move(plan);
  std::size_t tail = retire_tail_.load(std::memory_order_relaxed);
  const std::size_t head = retire_head_.load(std::memory_order_acquire);
  for (; tail != head; ++tail) {
    delete retired_[tail % k_retire];
    retired_[tail % k_retire] = nullptr;
  }
  retire_tail_.store(tail, std::memory_order_release);
}

PlanPtr PlanSlot::published() const {
  std::lock_guard lock(engine_mutex_);
  return published_;
}

std::size_t PlanSlot::collect() {
  std::lock_guard lock(engine_mutex_);
  std::size_t tail = retire_tail_.load(std::memory_order_relaxed);
  const std::size_t head = retire_head_.load(std::memory_order_acquire);
  std::size_t freed = 0;
  for (; tail != head; ++tail, ++freed) {
    delete retired_[tail % k_retire];
    retired_[tail % k_retire] = nullptr;
  }
  // Released after the slots are cleared, because acquire may refill them once it sees this tail.
  retire_tail_.store(tail, std::memory_order_release);
  return freed;
}

const Plan& PlanSlot::acquire() noexcept {
  // Both counters only grow, so head - tail is the number of holders still waiting.
  const std::size_t head = retire_head_.load(std::memory_order_relaxed);
  const std::size_t tail = retire_tail_.load(std::memory_order_acquire);
  // Without room to retire the current plan, keep playing it until the engine drains.
  if (head - tail < k_retire && pending_.load(std::memory_order_relaxed) != nullptr) {
    PlanPtr* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
    if (next != nullptr) {
      retired_[head % k_retire] = current_;
      // Stored after the slot is filled, so a drain that sees this head also sees the pointer.
      retire_head_.store(head + 1, std::memory_order_release);
      current_ = next;
    }
  }
  return **current_;
}

}  // namespace graph
