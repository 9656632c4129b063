// Cost of the stream callbacks per device buffer: format conversion on the way out and in,
// and the input rate converter. The handler itself does next to nothing.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/io_driver/input_stream.h"
#include "engine/io_driver/output_stream.h"
#include "tests/engine/io_driver/test_cells.h"

namespace {

using test::Cells;

// Writes one constant to each sample, so nearly all the measured time belongs to the callback
// around it and not to the sound source.
class Flat final : public io_driver::OutputHandler {
 public:
  void fill(float* buffer, std::size_t samples) noexcept override {
    for (std::size_t i = 0; i < samples; ++i) buffer[i] = 0.5f;
  }
};

template <class T>
void output_buffer(benchmark::State& state) {
  auto cells = std::make_shared<Cells>();
  auto cb = io_driver::out_typed<T>(std::make_unique<Flat>(), 2, io_driver::cells_of(cells));
  // The benchmark argument counts frames and the stream has 2 channels, so Arg(256) makes a device
  // buffer of 512 samples.
  std::vector<T> device(2 * std::size_t(state.range(0)));
  for (auto _ : state) {
    cb->data(device.data(), device.size(), io_driver::Instants{0, 1'000'000});
    benchmark::DoNotOptimize(device.data());
  }
  // Items are frames, not samples, so the rates of the three sample types compare directly.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(output_buffer<float>)->Arg(256)->Arg(1024);
BENCHMARK(output_buffer<std::int16_t>)->Arg(256)->Arg(1024);
BENCHMARK(output_buffer<std::int32_t>)->Arg(256)->Arg(1024);

void input_converted(benchmark::State& state) {
  auto cells = std::make_shared<Cells>();
  auto [tx, rx] = util::make_ring<float>(1 << 16);
  auto cb = io_driver::in_typed<std::int16_t>(std::make_unique<io_driver::ConvertingInput>(
      io_driver::cells_of(cells), 2, io_driver::io_fail::RateConverter(tx, 44100, 48000, 2)));
  std::vector<std::int16_t> device(2 * std::size_t(state.range(0)), 1000);
  for (auto _ : state) {
    cb->data(device.data(), device.size(), io_driver::Instants{});
    // Empties the ring after each buffer, inside the timed loop. A 1,024-frame buffer adds some
    // 2,000 floats to a ring of 65,536, so without this it would fill within a few dozen
    // iterations and the callback would no longer do its normal work.
    rx.discard(rx.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(input_converted)->Arg(256)->Arg(1024);

}  // namespace
BENCHMARK_MAIN();
