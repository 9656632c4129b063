// The vocal devices on a mono sung voice at 48 kHz in 64-frame blocks, as times real time on
// one core (x_realtime), beside the EQ with eight bands in the same run. Goals: Vocal Tune
// 200x, Doder 150x, Voice 150x, Resonance 100x, the rider 500x. BM_DoderNull renders Doder's
// recorded cases once each and reports null_db, the difference from the recording (goal at
// most -60 dB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/engine/dsp/vocoder/null_render.h"
#include "tests/support/sung_voice.h"

namespace {

constexpr float k_vb_rate = 48000;
constexpr std::size_t k_vb_block = 64;

struct VocalCase {
  const char* label;
  const char* type;
  std::vector<std::pair<const char*, double>> changes;
};

dsp::ParamMap vb_params(const VocalCase& c) {
  dsp::ParamMap params = dsp::default_params(c.type);
  for (const auto& [name, value] : c.changes) params.insert_or_assign(name, value);
  return params;
}

void vb_run(benchmark::State& state, const VocalCase& c) {
  auto device = dsp::create(c.type);
  if (!device) {
    state.SkipWithError("not part of this build");
    return;
  }
  device->prepare(k_vb_rate, 1024);
  device->set_params(vb_params(c));
  // Four sung notes with vibrato and glides, one second each.
  const test::SungNote notes[] = {{57.3, 1.0}, {60.6, 1.0, 0.08}, {64.2, 1.0, 0.05}, {62.1, 1.0, 0.1}};
  const std::vector<float> voice = test::sung_voice(notes, k_vb_rate, {.vibrato_cents = 25});
  const std::size_t blocks = voice.size() / k_vb_block;
  std::vector<float> l(k_vb_block), r(k_vb_block);
  dsp::BlockCtx ctx;
  ctx.playing = true;
  for (auto _ : state) {
    for (std::size_t b = 0; b < blocks; ++b) {
      std::copy_n(voice.begin() + static_cast<std::ptrdiff_t>(b * k_vb_block), k_vb_block, l.begin());
      std::copy_n(l.begin(), k_vb_block, r.begin());
      device->process(l, r, ctx);
      ctx.position += k_vb_block;
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  state.counters["x_realtime"] = benchmark::Counter(
      double(blocks * k_vb_block) / k_vb_rate * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DoderNull(benchmark::State& state) {
  double worst = -400;
  for (auto _ : state) {
    for (std::size_t k = 0; k < doder_null::cases().size(); ++k) {
      std::vector<float> left, right;
      doder_null::render(doder_null::cases()[k], left, right);
      worst = std::max(worst, doder_null::null_db(doder_null::k_reference[k], left, right));
    }
  }
  state.counters["null_db"] = worst;
}
BENCHMARK(BM_DoderNull)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool k_vb_registered = [] {
  static const std::vector<VocalCase> cases = {
      {"eq_8_bands", "eq", {{"b1_on", 1},       {"b1_freq", 60}, {"b1_type", 3},    {"b2_on", 1},
                            {"b2_freq", 150},   {"b3_on", 1},    {"b3_freq", 400},  {"b4_on", 1},
                            {"b4_freq", 900},   {"b5_on", 1},    {"b5_freq", 2000}, {"b6_on", 1},
                            {"b6_freq", 4000},  {"b7_on", 1},    {"b7_freq", 8000}, {"b8_on", 1},
                            {"b8_freq", 14000}, {"b8_type", 2},  {"b2_gain", -3},   {"b4_gain", 3},
                            {"b6_gain", -3}}},
      {"tune_live", "tune", {{"_pkey", 0}, {"_pscale", 0}}},
      {"tune_mix", "tune", {{"_pkey", 0}, {"_pscale", 0}, {"mode", 1}}},
      {"vocoder_choir", "vocoder", {}},
      {"voice_up_5", "voice", {{"pitch", 5}, {"formant", 2}}},
      {"resonance", "resonance", {}},
      {"rider", "rider", {}},
  };
  for (const VocalCase& c : cases) {
    benchmark::RegisterBenchmark((std::string("BM_Vocal/") + c.label).c_str(), [&c](benchmark::State& state) {
      vb_run(state, c);
    })->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
