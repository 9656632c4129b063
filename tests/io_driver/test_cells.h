#pragma once
// The fields of the engine's shared audio state that the stream callbacks use, for tests.

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/io_driver/stream_cells.h"
#include "engine/util/doorbell.h"

namespace test {

struct Cells {
  std::atomic<std::uint32_t> sample_rate{48000};
  std::atomic<std::uint32_t> output_latency_us{0};
  std::atomic<std::uint32_t> input_latency_us{0};
  std::atomic<std::uint64_t> input_block{0};
  std::atomic<bool> output_open{true};
  util::StreamRest rest;
};

inline io_driver::StreamCells cells(const std::shared_ptr<Cells>& c) { return io_driver::cells_of(c); }

}  // namespace test
