#pragma once
// Progress of one background sample load, 0..1, written by its decoding workers and read by
// anyone asking for the load's status.

#include <atomic>
#include <memory>

namespace dsp::sample_load {

using Progress = std::shared_ptr<std::atomic<float>>;

inline float progress_value(const Progress& p) noexcept {
  return p ? p->load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace dsp::sample_load
