/*
 * Builds the shared real-time state and brackets offline work on it. The constructor makes each
 * ring once and puts its two ends in separate guarded slots, so producer and consumer never share
 * a mutex.
 */
#include "engine/engine/io_shared.h"

#include <chrono>
#include <thread>

namespace io {

Shared::Shared(float rate) : plan(graph::Plan::empty(rate)) {
  sample_rate.store(static_cast<std::uint32_t>(rate));
  auto [mtx, mrx] = util::make_ring<LiveMidi>(k_live_midi);
  midi_tx.value = std::move(mtx);
  midi_rx.value = std::move(mrx);
  auto [rtx, rrx] = util::make_ring<RecMidi>(k_rec_midi);
  rec_midi_tx.value = std::move(rtx);
  rec_midi_rx.value = std::move(rrx);
  auto [wtx, wrx] = util::make_ring<std::uint64_t>(k_wraps);
  wrap_tx.value = std::move(wtx);
  wrap_rx.value = std::move(wrx);
}

std::shared_ptr<Shared> Shared::create(float rate) { return std::shared_ptr<Shared>(new Shared(rate)); }

OfflineSuspend::OfflineSuspend(Shared& shared) : shared_(shared), lock_(shared.offline_lock) {
  shared_.playing.exchange(false, std::memory_order_acq_rel);
  shared_.suspended.store(true, std::memory_order_release);
  if (shared_.output_open.load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    // 2000 polls of 500 microseconds bound the wait near one second; with no output open the wait
    // is skipped altogether.
    for (int i = 0; i < 2000 && shared_.in_callback.load(std::memory_order_acquire); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
}

OfflineSuspend::~OfflineSuspend() {
  // `reset` goes first: a callback whose acquire load sees `suspended` cleared by this store also
  // sees `reset` set.
  shared_.reset.store(true, std::memory_order_release);
  shared_.suspended.store(false, std::memory_order_release);
  shared_.wake();
}

}  // namespace io
