/*
 * Joins the processor check with a process-wide switch that can veto it.
 */
#include "engine/wide/kernels.h"

#include <atomic>

#include "engine/util/cpu_features.h"
#include "engine/wide/matmul.h"

namespace wide {
namespace {

std::atomic<bool> baseline_only{false};

}  // namespace

namespace detail {

bool has_avx2_fma() noexcept {
  // Relaxed order is enough, since the flag publishes no other data.
  return util::has_avx2_fma() && !baseline_only.load(std::memory_order_relaxed);
}

}  // namespace detail

void run_baseline_only(bool on) noexcept { baseline_only.store(on, std::memory_order_relaxed); }

}  // namespace wide
