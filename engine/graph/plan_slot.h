#pragma once
// Hands render plans from the engine to the audio side without locks, and takes them back
// so that the audio thread never frees one.
//
// The engine publishes by exchanging a pending pointer; the audio callback, at its top,
// exchanges the pending pointer with null and, when it got a plan, moves the one it played
// so far onto a retire ring. The engine drains that ring (on every publish and on collect)
// and frees the plans there. A plan published but never taken is freed by the next publish.

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>

#include "engine/graph/plan.h"

namespace graph {

class PlanSlot {
 public:
  explicit PlanSlot(PlanPtr initial);
  ~PlanSlot();
  PlanSlot(const PlanSlot&) = delete;
  PlanSlot& operator=(const PlanSlot&) = delete;

  // Engine side; any thread. Publishes `plan` for the audio side's next acquire.
  void publish(PlanPtr plan);
  // Engine side; any thread. The newest published plan (for offline work and read-outs).
  PlanPtr published() const;
  // Engine side. Frees the plans the audio side let go; returns how many.
  std::size_t collect();

  // Audio thread; one consumer. Takes a newly published plan if there is one and returns
  // the plan to render until the next acquire. Never waits, allocates or frees.
  const Plan& acquire() noexcept;

 private:
  static constexpr std::size_t k_retire = 64;

  std::atomic<PlanPtr*> pending_{nullptr};
  PlanPtr* current_ = nullptr;  // owned by the audio side after construction
  std::array<PlanPtr*, k_retire> retired_{};
  std::atomic<std::size_t> retire_head_{0};  // written by the audio side
  std::atomic<std::size_t> retire_tail_{0};  // written by the engine side

  mutable std::mutex engine_mutex_;  // engine-side publishers and collectors
  PlanPtr published_;
};

}  // namespace graph
