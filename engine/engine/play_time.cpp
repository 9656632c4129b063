/*
 * Turns the shared transport position into heard seconds, using atomic loads for position and
 * playing state.
 */
#include "engine/engine/play_time.h"

#include <algorithm>

#include "engine/engine/io_shared.h"

namespace engine {

double play_time(const io::Shared& shared, double sample_rate) {
  std::uint64_t pos = shared.position.load(std::memory_order_relaxed);
  if (shared.playing.load(std::memory_order_relaxed)) {
    // With no plan the position stands; the comparison stops unsigned wrap, so 100 minus 512 gives
    // 0.
    if (graph::PlanPtr plan = shared.plan.published())
      pos = pos > plan->pdc.total ? pos - plan->pdc.total : 0;
  }
  return static_cast<double>(pos) / std::max(sample_rate, 1.0);
}

}  // namespace engine
