#pragma once
// The block renderer: plays one block of a published plan into two output channels. Runs on
// the audio callback thread (or an offline render's thread with the live stream quiesced);
// allocates nothing. Live it never waits: every shared record is try-locked and a busy one
// is skipped for the block and counted. Offline it waits for a busy record, so that an
// offline render is exact whatever the engine side does meanwhile.

#include <atomic>
#include <cstdint>
#include <span>

#include "engine/dsp/processor.h"

namespace graph::note_preview {
class Queue;
}

namespace graph {

struct Plan;
class Scratch;

// Problems the audio thread cannot report otherwise, read by diagnostics and tests. Each
// engine keeps one with its real-time state and hands it to the renderer with every block.
struct RtCounters {
  std::atomic<std::uint64_t> busy_skips{0};     // shared records found locked and skipped
  std::atomic<std::uint64_t> rested_blocks{0};  // stopped blocks left silent without running the graph
};

// Selection tags of a single-track render.
inline constexpr std::uint64_t k_select_none = 0;
inline constexpr std::uint64_t k_select_after_chain = 1;
inline constexpr std::uint64_t k_select_before_chain = 2;

// What a caller supplies per block.
struct BlockIn {
  std::uint64_t solo_tag = k_select_none;
  std::uint64_t solo_index = 0;
  std::span<const std::span<const float>> inputs;  // input channels, up to 64
  std::span<const dsp::MidiEvent> live;            // live MIDI, offsets within this block
  std::span<const std::uint8_t> ports;             // port id per live event (255 beyond the end)
  bool reset = false;                              // discontinuity: end notes, chase controllers
  bool offline = false;                            // rendering to a file or buffer
  // Parameter sets sent to devices (node.h) up to this serial are taken in this block: the
  // engine's count read when the block began, so that a set sent meanwhile waits for the next.
  std::uint64_t sent = UINT64_MAX;
  // Stops before the master: the outputs are left holding the sum the master chain hears.
  bool before_master = false;
  // The engine's counters (none: nothing is counted) and its previewed notes (none: no
  // previews), both the engine's own; an offline block hears no previews.
  RtCounters* counters = nullptr;
  graph::note_preview::Queue* previews = nullptr;
};

// Audio thread. Renders min(left.size(), 1024) frames; right must be at least as long.
void render_block(const Plan& plan, std::uint64_t pos, bool playing, Scratch& scratch, const BlockIn& in,
                  std::span<float> left, std::span<float> right) noexcept;

// The master alone over one block (its chain, declick and gain, its peaks), as render_block
// would run it on `left` and `right` as they stand: the sum a `before_master` block left.
// Offline renders only: the master neither rests nor hears the metronome or a cue.
void render_master_block(const Plan& plan, std::uint64_t pos, bool playing, Scratch& scratch,
                         const BlockIn& in, std::span<float> left, std::span<float> right) noexcept;

}  // namespace graph
