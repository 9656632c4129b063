#pragma once
// Per-track runtime record that survives recompiles: sounding notes, the sustain emulation,
// the last fader gains and the meter peaks. All but `peak` and `reset_missed` sit behind
// `mutex` (try-locked on the audio thread); the peaks are atomic cells the meter reader
// exchanges against 0.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "engine/dsp/processor.h"
#include "engine/pdc/rt_mutex.h"

namespace graph {

struct alignas(64) TrackRt {
  // Live MIDI kept for the next block while the instrument or MIDI effect was busy.
  static constexpr std::size_t k_pending_live = 128;

  pdc::RtMutex mutex;
  // What every block of a track uses lies in the lock's cache line: the fader's last gains
  // and the peaks, which would otherwise be two more lines to fetch per track and block.
  std::array<float, 2> last_gain{-1.0f, -1.0f};  // negative: unset
  std::array<std::atomic<float>, 2> peak{};
  // The stopped transport's rest (the live render only): how long the track's signal has been
  // silent, and the chain it was counted under, so that the count outlives a new plan.
  std::atomic<std::uint32_t> quiet_frames{0};
  std::atomic<std::uint64_t> quiet_chain{0};
  // How long it must stay silent to rest, in frames (from its devices, at most the hold).
  std::atomic<std::uint32_t> quiet_hold{0};
  std::array<bool, 128> held{};
  std::array<std::uint8_t, 128> held_channel{};
  // Identity of the event list last rendered: its plan-unique id and length.
  struct EventsSeen {
    std::uint64_t id = 0;
    std::uint64_t len = 0;
  } last_events;
  bool sustain_down = false;
  std::array<bool, 128> sustained{};
  std::array<std::uint8_t, 128> sustained_channel{};
  // Delivery cursor: while playing, compiled events before `next_pos` have reached the
  // instrument. A block skipped because a record was busy leaves it behind, and the next
  // block delivers the missed events late instead of losing them.
  bool cursor = false;
  std::uint64_t next_pos = 0;
  // Serial of the MIDI effect that fed the instrument last (0: none). The notes a replaced
  // or removed effect started are its own; the instrument is told to end them.
  std::uint64_t midi_fx_serial = 0;
  std::array<dsp::MidiEvent, k_pending_live> pending_live{};
  std::size_t pending_live_count = 0;
  // Set without the lock when a block that had to end notes could not take the record; the
  // next block that can does it then.
  std::atomic<bool> reset_missed{false};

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
