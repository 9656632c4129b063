#pragma once
// One compiled MIDI event of a track, placed in samples on the project timeline.

#include <cstdint>

namespace graph {

enum MidiKind : std::uint8_t { k_note = 0, k_bend = 1, k_pressure = 2, k_timbre = 3, k_control = 4 };

struct MidiAt {
  std::uint64_t time = 0;      // sample position on the timeline
  std::uint16_t value = 0;     // 14-bit bend (8192 centre); 7-bit pressure, timbre, controller
  std::uint8_t number = 0;     // pitch of a note, controller number
  std::uint8_t velocity = 0;   // note-on velocity 1..127, else 0
  std::uint8_t channel = 0;    // 0-based MIDI channel
  std::uint8_t kind = k_note;  // MidiKind
  bool on = false;             // note-on (true) or note-off
};

}  // namespace graph
