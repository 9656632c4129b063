#include "engine/wide/kernels.h"

#include <atomic>

#include "engine/wide/matmul.h"

namespace wide {
namespace {

bool processor_has_avx2_fma() noexcept {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

std::atomic<bool> baseline_only{false};

}  // namespace

namespace detail {

bool has_avx2_fma() noexcept {
  static const bool yes = processor_has_avx2_fma();
  return yes && !baseline_only.load(std::memory_order_relaxed);
}

}  // namespace detail

void run_baseline_only(bool on) noexcept { baseline_only.store(on, std::memory_order_relaxed); }

}  // namespace wide
