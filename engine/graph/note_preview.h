#pragma once
// The process-wide queue of previewed notes (piano-roll keys and the like): the command side
// pushes, the block renderer takes a track's entries into its live MIDI. Entries own their
// track id; the audio thread neither allocates nor frees when it takes them.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/dsp/processor.h"

namespace note_preview {

inline constexpr std::size_t k_capacity = 256;

// Any thread but the audio thread. Velocity 0 is a release. A full queue drops the note.
void push(std::string_view track, std::uint8_t note, std::uint32_t velocity);

// Whether entries may be waiting (acquire); the renderer calls take only when it is set.
bool pending() noexcept;

// Audio thread. Moves the track's entries into `events` at offset 0 (never past its reserved
// room) and re-sorts it stably by offset. Takes nothing when the queue is busy.
void take(std::string_view track, std::vector<dsp::MidiEvent>& events) noexcept;

// Test support: empties the queue.
void clear_all();

}  // namespace note_preview
