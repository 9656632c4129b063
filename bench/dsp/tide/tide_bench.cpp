// Tide with 16 sounding voices at 48 kHz in 64-frame blocks, beside the Basic Synth's 16
// voices in the same run. x_realtime is how many times faster than real time one core
// renders the block stream (goals: heavy patch 20x, init patch 100x).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/tide/tide.h"
#include "bench/support/sixteen_voices.h"

namespace {

// Three oscillators of eight unison copies, both filters, eight rack units, modulation.
const dsp::ParamMap kHeavy = {{"osc1_unison", 8},
                              {"osc1_table", 1},
                              {"osc1_pos", 0.3},
                              {"osc2_on", 1},
                              {"osc2_unison", 8},
                              {"osc2_table", 21},
                              {"osc2_semi", 7},
                              {"osc3_on", 1},
                              {"osc3_unison", 8},
                              {"osc3_table", 60},
                              {"osc3_octave", -1},
                              {"osc3_warp", 2},
                              {"osc3_warp_amt", 0.3},
                              {"sub_on", 1},
                              {"filter1_on", 1},
                              {"filter1_type", 1},
                              {"filter1_cutoff", 3000},
                              {"filter1_res", 0.3},
                              {"filter2_on", 1},
                              {"filter2_type", 7},
                              {"filter2_cutoff", 5000},
                              {"mod1_src", 5},
                              {"mod1_dst", 1},
                              {"mod1_amt", 0.3},
                              {"mod2_src", 2},
                              {"mod2_dst", 33},
                              {"mod2_amt", 0.4},
                              {"env2_sustain", 0.5},
                              {"fx_dist_on", 1},
                              {"fx_filter_on", 1},
                              {"fx_chorus_on", 1},
                              {"fx_phaser_on", 1},
                              {"fx_flanger_on", 1},
                              {"fx_eq_on", 1},
                              {"fx_delay_on", 1},
                              {"fx_gate_on", 1},
                              {"voices", 16}};

void BM_TideHeavySixteenVoices(benchmark::State& state) {
  dsp::tide::Tide tide;
  tide.prepare(48000, 1024);
  tide.set_params(kHeavy);
  bench_support::run_sixteen_voices(state, tide, 64);
}
BENCHMARK(BM_TideHeavySixteenVoices);

void BM_TideInitSixteenVoices(benchmark::State& state) {
  dsp::tide::Tide tide;
  tide.prepare(48000, 1024);
  tide.set_params({{"voices", 16}});
  bench_support::run_sixteen_voices(state, tide, 64);
}
BENCHMARK(BM_TideInitSixteenVoices);

void BM_BasicSynthSixteenVoices(benchmark::State& state) { bench_support::run_basic_synth(state); }
BENCHMARK(BM_BasicSynthSixteenVoices);

}  // namespace

BENCHMARK_MAIN();
