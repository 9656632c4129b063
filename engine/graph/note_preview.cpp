#include "engine/graph/note_preview.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "engine/graph/event_sort.h"

namespace note_preview {

namespace {

// Track ids are short ("trk_" and 6 characters); a longer id is kept cut, which at worst
// makes its previews unmatched.
constexpr std::size_t k_id_room = 47;

struct Entry {
  std::array<char, k_id_room> track{};
  std::uint8_t track_len = 0;
  std::uint8_t status = 0;
  std::uint8_t note = 0;
  std::uint8_t velocity = 0;

  std::string_view id() const noexcept { return {track.data(), track_len}; }
};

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
    Entry& e = q.entries[q.size++];
    e.track_len = static_cast<std::uint8_t>(std::min(track.size(), k_id_room));
    std::copy_n(track.begin(), e.track_len, e.track.begin());
    e.status = velocity != 0 ? 0x90 : 0x80;
    e.note = note & 0x7F;
    e.velocity = static_cast<std::uint8_t>(std::min<std::uint32_t>(velocity, 127));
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
    const Entry& e = q.entries[i];
    if (e.id() == track && events.size() < events.capacity()) {
      dsp::MidiEvent ev;
      ev.offset = 0;
      ev.data[0] = e.status;
      ev.data[1] = e.note;
      ev.data[2] = e.velocity;
      ev.len = 3;
      events.push_back(ev);
    } else {
      if (kept != i) q.entries[kept] = e;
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
