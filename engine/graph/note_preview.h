#pragma once
// An engine's queue of previewed notes (piano-roll keys and the like): the command side
// pushes, the block renderer takes a track's entries into its live MIDI. Entries own their
// track id; the audio thread neither allocates nor frees when it takes them. Each engine keeps
// one with its real-time state and hands it to the renderer with every live block.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/processor.h"

namespace graph::note_preview {

inline constexpr std::size_t k_capacity = 256;

class Queue {
 public:
  // Any thread but the audio thread. Velocity 0 is a release. A full queue drops the note.
  void push(std::string_view track, std::uint8_t note, std::uint32_t velocity);

  // Whether entries may be waiting (acquire); the renderer calls take only when it is set.
  bool pending() const noexcept { return pending_.load(std::memory_order_acquire); }

  // Audio thread. Moves the track's entries into `events` at offset 0 (never past its reserved
  // room) and re-sorts it stably by offset. Takes nothing when the queue is busy.
  void take(std::string_view track, std::vector<dsp::MidiEvent>& events) noexcept;

  // Empties the queue.
  void clear();

 private:
  // An entry owns its track id whatever its length. The audio thread only compares and swaps
  // ids (a swap moves no characters and frees nothing); the texts of taken entries stay in
  // the slots behind the queue's end, where the next push reuses their room.
  struct Entry {
    std::string track;
    std::uint8_t status = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
  };

  std::mutex mutex_;
  std::array<Entry, k_capacity> entries_{};
  std::size_t size_ = 0;
  std::atomic<bool> pending_{false};
};

}  // namespace graph::note_preview
