/*
 * Sizes the buffers for the largest block: the event lists get capacity but stay empty, while the
 * sample buffers are zero-filled at full length.
 */
#include "engine/graph/scratch.h"

namespace graph {

namespace {
constexpr std::size_t k_event_room = 4096;
constexpr std::size_t k_live_room = 1024;
}  // namespace

Scratch::Scratch() : bufs_(k_max_tracks * 2 * k_max_block, 0.0f) {
  midi.reserve(k_event_room);
  midi_out.reserve(k_event_room);
  auto_midi.reserve(k_event_room);
  live.reserve(k_live_room);
  key_left.assign(k_max_block, 0.0f);
  key_right.assign(k_max_block, 0.0f);
  dry_left.assign(k_max_block, 0.0f);
  dry_right.assign(k_max_block, 0.0f);
}

// std::make_unique cannot reach the private constructor, hence the plain new.
std::unique_ptr<Scratch> Scratch::create() { return std::unique_ptr<Scratch>(new Scratch()); }

}  // namespace graph
