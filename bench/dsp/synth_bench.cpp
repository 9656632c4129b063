// The Basic Synth with all sixteen voices sounding, in engine-sized blocks at 48 kHz.
// x_realtime is how many times faster than real time one core renders it.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/sixteen_voices.h"
#include "engine/dsp/synth/synth.h"

namespace {

void BM_SynthSixteenVoices(benchmark::State& state) {
  const int wave = int(state.range(0));
  const std::size_t block = std::size_t(state.range(1));
  dsp::synth::Synth synth;
  synth.prepare(48000, 1024);
  synth.set_params({{"wave", wave}, {"sustain", 0.8}});
  bench_support::run_sixteen_voices(state, synth, block);
  state.SetItemsProcessed(state.iterations() * std::int64_t(block));
}
BENCHMARK(BM_SynthSixteenVoices)
    ->ArgNames({"wave", "block"})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->Args({2, 1024})
    ->Args({3, 1024})
    ->Args({0, 64});

}  // namespace
