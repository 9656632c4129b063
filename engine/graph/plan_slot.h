#pragma once
// Hands render plans from the engine to the audio side without locks, and takes them back
// so that the audio thread never frees one: the shared hand-off with a plan always in play.
// The audio side drops the plan it played as soon as it takes a newer one (plans do not
// fade); the engine frees retired plans on its next publish or collect. A plan published
// but never taken is freed by the next publish.

#include <cstddef>

#include "engine/graph/plan.h"
#include "engine/util/handoff.h"

namespace graph {

class PlanSlot {
 public:
  explicit PlanSlot(PlanPtr initial) {
    plans_.publish(std::move(initial));
    plans_.take();
  }

  // Engine side; any thread. Publishes `plan` for the audio side's next acquire.
  void publish(PlanPtr plan) { plans_.publish(std::move(plan)); }
  // Engine side; any thread. The newest published plan (for offline work and read-outs).
  PlanPtr published() const { return plans_.published(); }
  // Engine side. Frees the plans the audio side let go; returns how many.
  std::size_t collect() { return plans_.collect(); }

  // Audio thread; one consumer. Takes a newly published plan if there is one and returns
  // the plan to render until the next acquire. Never waits, allocates or frees.
  const Plan& acquire() noexcept {
    plans_.take();
    plans_.drop_fading();
    return *plans_.current();
  }

 private:
  util::Handoff<Plan> plans_;
};

}  // namespace graph
