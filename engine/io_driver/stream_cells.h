#pragma once
// The cells of the engine's shared audio state that the stream callbacks read and write.
// The engine owns them; `owner` keeps them alive as long as a stream's callback holds them.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/util/doorbell.h"

namespace io_driver {

struct StreamCells {
  std::shared_ptr<const void> owner;
  std::atomic<std::uint32_t>* sample_rate = nullptr;        // Hz of the open output, read
  std::atomic<std::uint32_t>* output_latency_us = nullptr;  // written by the output callback
  std::atomic<std::uint32_t>* input_latency_us = nullptr;   // written by the input callback
  std::atomic<std::uint64_t>* input_block = nullptr;        // largest input block, atomic maximum
  std::atomic<bool>* output_open = nullptr;                 // cleared when the output's device is lost
  util::StreamRest* rest = nullptr;  // the engine's rest, which a stream may sleep through
};

// Cells of any state object that has fields of these names (the engine's shared audio state).
template <class S>
StreamCells cells_of(const std::shared_ptr<S>& state) {
  return StreamCells{state,
                     &state->sample_rate,
                     &state->output_latency_us,
                     &state->input_latency_us,
                     &state->input_block,
                     &state->output_open,
                     &state->rest};
}

}  // namespace io_driver
