// The Basic Synth with all sixteen voices sounding, in engine-sized blocks at 48 kHz.
// x_realtime is how many times faster than real time one core renders it.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/dsp/synth/synth.h"

namespace {

void BM_SynthSixteenVoices(benchmark::State& state) {
  const int wave = int(state.range(0));
  const std::size_t block = std::size_t(state.range(1));
  dsp::synth::Synth synth;
  synth.prepare(48000, 1024);
  synth.set_params({{"wave", wave}, {"sustain", 0.8}});
  std::vector<dsp::MidiEvent> chord;
  for (std::uint8_t i = 0; i < 16; ++i) chord.push_back({0, {0x90, std::uint8_t(36 + 3 * i), 100}, 3});
  std::vector<float> l(block), r(block);
  dsp::BlockCtx ctx;
  ctx.events = chord;
  synth.process(l, r, ctx);
  ctx.events = {};
  for (auto _ : state) {
    synth.process(l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(block));
  state.counters["x_realtime"] =
      benchmark::Counter(double(block) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SynthSixteenVoices)
    ->ArgNames({"wave", "block"})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Args({2, 1024})
    ->Args({3, 1024})
    ->Args({0, 64});

}  // namespace
