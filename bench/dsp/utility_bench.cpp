// Utility throughput: samples per second of one core, at the engine's block size.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/dsp/utility.h"

namespace {

// Times one device on 1024-frame stereo blocks with gain, delay and polarity set; the argument
// switches mono on (1) or off (0) and picks the label.
void BM_Utility(benchmark::State& state) {
  const bool mono = state.range(0) != 0;
  dsp::utility::Utility device;
  device.prepare(48000, 1024);
  device.set_params({{"gain_db", -3}, {"delay_ms", 1.5}, {"polarity", 2}, {"mono", mono ? 1.0 : 0.0}});
  std::vector<float> left(1024), right(1024);
  for (std::size_t i = 0; i < left.size(); ++i) {
    // The ramps repeat every 97 and 89 samples, so the two channels differ.
    left[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
    right[i] = static_cast<float>(i % 89) / 89.0f - 0.5f;
  }
  const dsp::BlockCtx ctx;
  for (auto _ : state) {
    device.process(left, right, ctx);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
  // Counts frames: 1024 per iteration, not 2048 for the two channels.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(left.size()));
  state.SetLabel(mono ? "mono" : "stereo");
}
BENCHMARK(BM_Utility)->Arg(0)->Arg(1);

}  // namespace
