/*
 * Holds previewed notes in a fixed array between the threads that push them and the render that
 * takes them. push appends under the mutex and raises a flag; take moves one track's entries out,
 * closes the gaps and lowers the flag once nothing is left. The flag changes under the mutex, so
 * it agrees with the count whenever the mutex is free.
 */
#include "engine/graph/note_preview.h"

#include <algorithm>
#include <utility>

#include "engine/graph/event_sort.h"

namespace graph::note_preview {

void Queue::push(std::string_view track, std::uint8_t note, std::uint32_t velocity) {
  std::lock_guard lock(mutex_);
  if (size_ < k_capacity) {
    Entry& e = entries_[size_];
    e.track.assign(track);
    e.status = velocity != 0 ? 0x90 : 0x80;
    e.note = note & 0x7F;
    e.velocity = static_cast<std::uint8_t>(std::min<std::uint32_t>(velocity, 127));
    ++size_;
  }
  pending_.store(true, std::memory_order_release);
}

void Queue::take(std::string_view track, std::vector<dsp::MidiEvent>& events) noexcept {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size_; ++i) {
    Entry& e = entries_[i];
    // An entry that finds no reserved room stays queued for a later take.
    if (std::string_view(e.track) == track && events.size() < events.capacity()) {
      dsp::MidiEvent ev;
      ev.offset = 0;
      ev.data[0] = e.status;
      ev.data[1] = e.note;
      ev.data[2] = e.velocity;
      ev.len = 3;
      events.push_back(ev);
    } else {
      // From tracks A, B, A, taking A swaps B into slot 0 and leaves `kept` at 1.
      if (kept != i) {
        Entry& k = entries_[kept];
        k.track.swap(e.track);
        std::swap(k.status, e.status);
        std::swap(k.note, e.note);
        std::swap(k.velocity, e.velocity);
      }
      ++kept;
    }
  }
  size_ = kept;
  if (events.size() >= 2) {
    graph::sort_by_offset(events.data(), events.size());
  }
  if (size_ == 0) pending_.store(false, std::memory_order_release);
}

void Queue::clear() {
  std::lock_guard lock(mutex_);
  size_ = 0;
  pending_.store(false, std::memory_order_release);
}

}  // namespace graph::note_preview
