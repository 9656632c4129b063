#include "engine/engine/recorder.h"

#include <chrono>
#include <span>
#include <system_error>
#include <thread>

#include "engine/engine/io_shared.h"
#include "engine/engine/rec_live.h"
#include "engine/engine/thread_name.h"

namespace engine {

void drain_recorder(RecorderSlot& slot, io::Shared& shared) {
  std::lock_guard slot_lock(slot.mutex);
  Rec* rec = slot.rec ? &*slot.rec : nullptr;
  {
    std::lock_guard lock(shared.rec_rx.mutex);
    if (auto& consumer = shared.rec_rx.value) {
      // Samples that arrive while nothing records are dropped here, so that they never
      // reappear at the front of a later recording.
      const std::size_t waiting = consumer->size();
      if (rec == nullptr) {
        consumer->discard(waiting);
      } else {
        // Within the room reserved at the start the buffer never moves: its new tail is
        // zeroed once and then overwritten straight from the ring.
        std::vector<float>& input = rec->input;
        const std::size_t had = input.size();
        input.resize(had + waiting);
        input.resize(had + consumer->pop(std::span<float>(input.data() + had, waiting)));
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

bool spawn_recorder(std::shared_ptr<std::atomic<bool>> alive, std::shared_ptr<io::Shared> shared,
                    std::shared_ptr<RecorderSlot> slot, std::shared_ptr<rec_live::Live> live) {
  try {
    std::thread([alive = std::move(alive), shared = std::move(shared), slot = std::move(slot),
                 live = std::move(live)] {
      engine::name_this_thread("tembrix-rec");
      while (alive->load(std::memory_order_acquire)) {
        drain_recorder(*slot, *shared);
        if (live) live->advance(*slot);
        // sleep_for resumes after a signal for the time that is left.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace engine
