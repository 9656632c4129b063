#pragma once
// Plays a held 16-note chord on an instrument and times its blocks: the one measure every
// instrument benchmark reports, so their "x_realtime" figures compare.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/synth/synth.h"

namespace bench_support {

// `device` is prepared for at least `block` frames at 48 kHz. The notes start in a first,
// untimed block; every timed block renders the 16 sounding voices.
template <class Device>
void run_sixteen_voices(benchmark::State& state, Device& device, std::size_t block) {
  std::vector<dsp::MidiEvent> chord;
  for (std::uint8_t i = 0; i < 16; ++i) chord.push_back({0, {0x90, std::uint8_t(36 + 3 * i), 100}, 3});
  std::vector<float> l(block), r(block);
  dsp::BlockCtx ctx;
  ctx.events = chord;
  device.process(l, r, ctx);
  ctx.events = {};
  for (auto _ : state) {
    device.process(l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(block) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

// The Basic Synth's 16 voices, the reference every instrument benchmark runs beside its own.
inline void run_basic_synth(benchmark::State& state) {
  dsp::synth::Synth synth;
  synth.prepare(48000, 1024);
  synth.set_params({{"sustain", 0.8}});
  run_sixteen_voices(state, synth, 64);
}

}  // namespace bench_support
