#pragma once
// Per-track runtime record that survives recompiles: sounding notes, the sustain emulation,
// the last fader gains and the meter peaks. All but `peak` sit behind `mutex` (try-locked on
// the audio thread); the peaks are atomic cells the meter reader exchanges against 0.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/pdc/rt_mutex.h"

namespace graph {

struct TrackRt {
  pdc::RtMutex mutex;
  std::array<bool, 128> held{};
  std::array<std::uint8_t, 128> held_channel{};
  // Identity of the event list last rendered: its plan-unique id and length.
  std::uint64_t last_events_id = 0;
  std::uint64_t last_events_len = 0;
  std::array<float, 2> last_gain{-1.0f, -1.0f};  // negative: unset
  bool sustain_down = false;
  std::array<bool, 128> sustained{};
  std::array<std::uint8_t, 128> sustained_channel{};

  std::array<std::atomic<float>, 2> peak{};

  // Raises the peaks (audio thread).
  void raise_peak(float left, float right) noexcept {
    raise(peak[0], left);
    raise(peak[1], right);
  }
  // Takes a peak and resets it (meter reader).
  float take_peak(int channel) noexcept { return peak[channel].exchange(0.0f); }

 private:
  static void raise(std::atomic<float>& cell, float v) noexcept {
    float cur = cell.load(std::memory_order_relaxed);
    while (v > cur && !cell.compare_exchange_weak(cur, v, std::memory_order_relaxed)) {
    }
  }
};

using TrackRtPtr = std::shared_ptr<TrackRt>;

}  // namespace graph
