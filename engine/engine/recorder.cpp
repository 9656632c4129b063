#include "engine/engine/recorder.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <system_error>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "engine/engine/io_shared.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/thread_name.h"
#include "engine/util/deinterleave.h"

namespace engine {

namespace {

// Commits the pages of a channel's reserved room ahead of the frames about to be written, a
// megabyte at a time: one system call instead of a page fault for every 4 KB the recorder
// fills, and a fault is costly (some 20 us in a virtual machine). Only within the room the
// recording reserved; where the system does not offer it, the pages fault in as before.
void recorder_commit_ahead(RecorderSlot::Committed& done, const std::vector<float>& channel,
                           std::size_t frames) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t k_page = 4096;
  constexpr std::size_t k_ahead = std::size_t{1} << 20;
  if (done.buffer != channel.data()) done = {channel.data(), channel.size() * sizeof(float)};
  const std::size_t need = frames * sizeof(float);
  const std::size_t room = channel.capacity() * sizeof(float);
  if (need <= done.bytes || done.bytes >= room) return;
  const auto base = reinterpret_cast<std::uintptr_t>(channel.data());
  const std::uintptr_t from = (base + done.bytes) & ~(k_page - 1);
  const std::uintptr_t to = (base + std::min(room, need + k_ahead)) & ~(k_page - 1);
  if (to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) {
    done.bytes = room;  // not offered here: leave it to the page faults
    return;
  }
  if (to > base) done.bytes = std::max(done.bytes, static_cast<std::size_t>(to - base));
#else
  static_cast<void>(done);
  static_cast<void>(channel);
  static_cast<void>(frames);
#endif
}

}  // namespace

void drain_recorder(RecorderSlot& slot, io::Shared& shared) {
  std::lock_guard slot_lock(slot.mutex);
  Rec* rec = slot.rec ? &*slot.rec : nullptr;
  {
    std::lock_guard lock(shared.rec_rx.mutex);
    if (auto& consumer = shared.rec_rx.value) {
      // Samples that arrive while nothing records are dropped here, so that they never
      // reappear at the front of a later recording.
      std::size_t waiting = consumer->size();
      const std::size_t n = rec != nullptr ? rec->input.size() : 0;
      if (n == 0) {
        consumer->discard(waiting);
      } else {
        // Whole frames, 64 K samples at a time, through a buffer that stays in cache; each
        // piece is split into the channels' lists.
        constexpr std::size_t k_chunk = 1 << 16;
        if (slot.frames.size() < k_chunk) slot.frames.assign(k_chunk, 0.0f);
        const std::size_t per_chunk = std::max<std::size_t>(k_chunk / n, 1) * n;
        std::vector<float*> rows(n);
        slot.committed.resize(n);
        while (waiting >= n) {
          const std::size_t want = std::min(waiting - waiting % n, per_chunk);
          const std::size_t got = consumer->pop(std::span<float>(slot.frames.data(), want));
          const std::size_t frames = got / n;
          for (std::size_t c = 0; c < n; ++c) {
            std::vector<float>& channel = rec->input[c];
            const std::size_t had = channel.size();
            recorder_commit_ahead(slot.committed[c], channel, had + frames);
            channel.resize(had + frames);
            rows[c] = channel.data() + had;
          }
          util::deinterleave(slot.frames.data(), n, frames, rows.data());
          if (got < want) break;
          waiting -= got;
        }
      }
    }
  }
  std::lock_guard midi_lock(shared.rec_midi_rx.mutex);
  while (auto event = shared.rec_midi_rx.value.pop()) {
    if (rec != nullptr) rec->midi.push_back(RecordedMidi{event->position, event->port, event->msg});
  }
  std::lock_guard wrap_lock(shared.wrap_rx.mutex);
  while (auto wrap = shared.wrap_rx.value.pop()) {
    if (rec != nullptr) rec->wraps.push_back(*wrap);
  }
}

void RecorderSlot::put(Rec next) {
  {
    std::lock_guard lock(mutex);
    rec = std::move(next);
    committed.clear();
  }
  wake.notify_all();
}

void RecorderSlot::wake_recorder() {
  // Under the lock, so that a recorder between its test and its wait cannot miss it.
  std::lock_guard lock(mutex);
  wake.notify_all();
}

bool spawn_recorder(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<io::Shared> shared,
                    std::shared_ptr<RecorderSlot> slot, std::shared_ptr<Live> live) {
  try {
    std::thread([alive = std::move(alive), shared = std::move(shared), slot = std::move(slot),
                 live = std::move(live)] {
      engine::name_this_thread("tembrix-rec");
      // The rings only fill while recording, and the record ring holds four seconds.
      constexpr auto k_period = std::chrono::milliseconds(15);
      constexpr auto k_idle = std::chrono::seconds(2);
      const auto going = [&] { return alive->load(std::memory_order_acquire); };
      while (going()) {
        drain_recorder(*slot, *shared);
        if (live) live->advance(*slot);
        std::unique_lock lock(slot->mutex);
        if (slot->rec) {
          lock.unlock();
          // sleep_for resumes after a signal for the time that is left.
          std::this_thread::sleep_for(k_period);
        } else {
          slot->wake.wait_for(lock, k_idle, [&] { return slot->rec.has_value() || !going(); });
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace engine
