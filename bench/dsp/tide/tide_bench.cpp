// Tide with 16 sounding voices at 48 kHz in 64-frame blocks, beside the Basic Synth's 16
// voices in the same run. x_realtime is how many times faster than real time one core
// renders the block stream (goals: heavy patch 20x, init patch 100x).
#include <benchmark/benchmark.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "bench/support/sixteen_voices.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/rack_units.h"
#include "engine/dsp/tide/tide.h"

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
  dsp::tide::synth::Tide tide;
  tide.prepare(48000, 1024);
  tide.set_params(kHeavy);
  bench_support::run_sixteen_voices(state, tide, 64);
}
BENCHMARK(BM_TideHeavySixteenVoices);

void BM_TideInitSixteenVoices(benchmark::State& state) {
  dsp::tide::synth::Tide tide;
  tide.prepare(48000, 1024);
  tide.set_params({{"voices", 16}});
  bench_support::run_sixteen_voices(state, tide, 64);
}
BENCHMARK(BM_TideInitSixteenVoices);

// The heavy patch with all 17 rack units on, the distortion at 4x over three bands.
void BM_TideHeavyAllRackUnits(benchmark::State& state) {
  dsp::ParamMap params = kHeavy;
  for (std::size_t u = 0; u < dsp::tide::kRackUnits; ++u)
    params.insert_or_assign(
        std::string(dsp::tide::PARAMS[dsp::tide::RACK_BASE + dsp::tide::RACK_OFFSETS[u]].name), 1);
  params.insert_or_assign("fx_dist_quality", 2);
  params.insert_or_assign("fx_dist_bands", 1);
  dsp::tide::synth::Tide tide;
  tide.prepare(48000, 1024);
  tide.set_params(params);
  bench_support::run_sixteen_voices(state, tide, 64);
}
BENCHMARK(BM_TideHeavyAllRackUnits);

// One rack unit alone (argument: its index) on a 64-frame stereo block of a sounding signal,
// as x real time: what each unit costs the device.
void BM_TideRackUnit(benchmark::State& state) {
  using namespace dsp::tide;
  const auto unit = std::size_t(state.range(0));
  std::array<float, kRows> v{};
  for (std::size_t r = 0; r < kRows; ++r) v[r] = float(PARAMS[r].default_value);
  v[RACK_BASE + RACK_OFFSETS[unit]] = 1;
  fx::Rack rack;
  rack.prepare(48000, 64, v);
  std::vector<float> l(64), r(64);
  dsp::BlockCtx ctx;
  std::uint32_t seed = 1;
  const std::span<const float, fx::kRackRows> rack_values(v.data() + RACK_BASE, fx::kRackRows);
  for (int i = 0; i < 8; ++i) rack.process(rack_values, l, r, ctx, 220);  // faded in
  for (auto _ : state) {
    for (std::size_t i = 0; i < 64; ++i) {
      seed = seed * 1664525u + 1013904223u;
      l[i] = r[i] = float(seed >> 9) * 0x1p-23f - 1.0f;
    }
    rack.process(rack_values, l, r, ctx, 220);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetLabel(std::string(RACK_UNITS[unit]));
  state.counters["x_realtime"] =
      benchmark::Counter(64.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TideRackUnit)->DenseRange(0, 16);

void BM_BasicSynthSixteenVoices(benchmark::State& state) { bench_support::run_basic_synth(state); }
BENCHMARK(BM_BasicSynthSixteenVoices);

}  // namespace

BENCHMARK_MAIN();
