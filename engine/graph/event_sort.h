#pragma once
// A stable sort of a block's MIDI events by offset that never allocates (std::stable_sort
// may ask for a temporary buffer). Block lists are short and nearly sorted, so insertion
// sort is also the fast choice.

#include <cstddef>

#include "engine/dsp/processor.h"

namespace graph {

inline void sort_by_offset(dsp::MidiEvent* events, std::size_t n) noexcept {
  for (std::size_t i = 1; i < n; ++i) {
    const dsp::MidiEvent e = events[i];
    std::size_t j = i;
    while (j > 0 && events[j - 1].offset > e.offset) {
      events[j] = events[j - 1];
      --j;
    }
    events[j] = e;
  }
}

}  // namespace graph
