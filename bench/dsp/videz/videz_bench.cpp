// Eight Videz voices of a heavy patch (three oscillators, sub, noise, overdrive loop, drive,
// modulation, output drive, tape delay and spring) at 48 kHz in 64-frame blocks, beside the
// Basic Synth's 16 voices in the same run. Videz is a mono/duo instrument, so its eight
// voices are eight devices, each holding a note. x_realtime is how many times faster than
// real time one core renders the block stream of all eight (goal: 40x).
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench/support/sixteen_voices.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/videz/synth.h"

namespace {

const dsp::ParamMap kHeavy = {
    {"osc1_wave", 1},   {"osc2_wave", 4},     {"osc3_wave", 2}, {"mix_osc3", 0.6},  {"mix_sub", 0.5},
    {"mix_noise", 0.1}, {"feedback", 0.4},    {"drive", 0.5},   {"resonance", 0.6}, {"mod2_src", 2},
    {"mod2_dst", 3},    {"mod2_amount", 0.2}, {"mod3_src", 4},  {"mod3_dst", 6},    {"mod3_amount", 0.3},
    {"modwheel", 0.5},  {"out_drive", 0.3},   {"delay_on", 1},  {"spring_on", 1},   {"osc2_sync", 1},
    {"voicing", 1}};

// Eight devices of `patch`, each holding two keys, timed together.
void run_eight(benchmark::State& state, const dsp::ParamMap& patch) {
  constexpr std::size_t kBlock = 64;
  std::array<dsp::videz::synth::Videz, 8> devices;
  std::vector<float> l(kBlock), r(kBlock);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].prepare(48000, 1024);
    devices[i].set_params(patch);
    const std::vector<dsp::MidiEvent> note = {{0, {0x90, std::uint8_t(36 + 5 * i), 100}, 3},
                                              {0, {0x90, std::uint8_t(43 + 5 * i), 100}, 3}};
    dsp::BlockCtx ctx;
    ctx.events = note;
    devices[i].process(l, r, ctx);
  }
  const dsp::BlockCtx ctx;
  for (auto _ : state) {
    for (auto& d : devices) {
      d.process(l, r, ctx);
      benchmark::DoNotOptimize(l.data());
      benchmark::DoNotOptimize(r.data());
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(double(kBlock) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VidezHeavyEightVoices(benchmark::State& state) { run_eight(state, kHeavy); }
BENCHMARK(BM_VidezHeavyEightVoices);

// The init patch: two saws into the ladder, no effects.
void BM_VidezInitEightVoices(benchmark::State& state) { run_eight(state, {}); }
BENCHMARK(BM_VidezInitEightVoices);

void BM_BasicSynthSixteenVoices(benchmark::State& state) { bench_support::run_basic_synth(state); }
BENCHMARK(BM_BasicSynthSixteenVoices);

}  // namespace

BENCHMARK_MAIN();
