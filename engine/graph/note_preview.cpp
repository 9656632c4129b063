#include "engine/graph/note_preview.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "engine/graph/event_sort.h"

namespace note_preview {

namespace {

// An entry owns its track id whatever its length. The audio thread only compares and swaps
// ids (a swap moves no characters and frees nothing); the texts of taken entries stay in
// the slots behind the queue's end, where the next push reuses their room.
struct Entry {
  std::string track;
  std::uint8_t status = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;
};

void swap_entries(Entry& a, Entry& b) noexcept {
  a.track.swap(b.track);
  std::swap(a.status, b.status);
  std::swap(a.note, b.note);
  std::swap(a.velocity, b.velocity);
}

struct Queue {
  std::mutex mutex;
  std::array<Entry, k_capacity> entries{};
  std::size_t size = 0;
  std::atomic<bool> pending{false};
};

Queue& queue() {
  static Queue q;
  return q;
}

}  // namespace

void push(std::string_view track, std::uint8_t note, std::uint32_t velocity) {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  if (q.size < k_capacity) {
    Entry& e = q.entries[q.size];
    e.track.assign(track);
    e.status = velocity != 0 ? 0x90 : 0x80;
    e.note = note & 0x7F;
    e.velocity = static_cast<std::uint8_t>(std::min<std::uint32_t>(velocity, 127));
    ++q.size;
  }
  q.pending.store(true, std::memory_order_release);
}

bool pending() noexcept { return queue().pending.load(std::memory_order_acquire); }

void take(std::string_view track, std::vector<dsp::MidiEvent>& events) noexcept {
  Queue& q = queue();
  std::unique_lock lock(q.mutex, std::try_to_lock);
  if (!lock.owns_lock()) return;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < q.size; ++i) {
    Entry& e = q.entries[i];
    if (std::string_view(e.track) == track && events.size() < events.capacity()) {
      dsp::MidiEvent ev;
      ev.offset = 0;
      ev.data[0] = e.status;
      ev.data[1] = e.note;
      ev.data[2] = e.velocity;
      ev.len = 3;
      events.push_back(ev);
    } else {
      if (kept != i) swap_entries(q.entries[kept], e);
      ++kept;
    }
  }
  q.size = kept;
  if (events.size() >= 2) {
    graph::sort_by_offset(events.data(), events.size());
  }
  if (q.size == 0) q.pending.store(false, std::memory_order_release);
}

void clear_all() {
  Queue& q = queue();
  std::lock_guard lock(q.mutex);
  q.size = 0;
  q.pending.store(false, std::memory_order_release);
}

}  // namespace note_preview
