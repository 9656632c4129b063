// Every built effect on a stereo track at 48 kHz in 64-frame blocks, reported as times real
// time on one core (x_realtime), in the same run as the plain biquad loops of this program.
// Goals: EQ with 8 active bands, compressor, gate and limiter 300x or more; reverbs and
// oversampled devices 100x; the whole chain of every built effect on one track 20x.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"

namespace {

constexpr float kRate = 48000;
constexpr std::size_t kFxBlock = 64;
constexpr std::size_t kFxBlocks = 750;  // one second per iteration

std::vector<float> noise(unsigned seed) {
  std::vector<float> v(kFxBlock * kFxBlocks);
  unsigned s = seed;
  for (float& x : v) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    x = (float(s) / 4294967296.0f - 0.5f) * 0.5f;
  }
  return v;
}

// Settings a musician would use: the EQ with eight bands on, the others at their defaults.
dsp::ParamMap settings(const std::string& type) {
  dsp::ParamMap params = dsp::default_params(type);
  if (type == "eq") {
    const double freqs[] = {60, 150, 400, 900, 2000, 4000, 8000, 14000};
    for (int b = 0; b < 8; ++b) {
      const std::string p = "b" + std::to_string(b + 1) + "_";
      params[p + "on"] = 1;
      params[p + "type"] = b == 0 ? 3 : (b == 7 ? 2 : 0);
      params[p + "freq"] = freqs[b];
      params[p + "gain"] = b % 2 == 0 ? 3 : -3;
    }
  }
  return params;
}

std::unique_ptr<dsp::Processor> make(const std::string& type) {
  auto device = dsp::create(type);
  device->prepare(kRate, 1024);
  device->set_params(settings(type));
  return device;
}

void run_chain(benchmark::State& state, const std::vector<std::string>& types) {
  std::vector<std::unique_ptr<dsp::Processor>> chain;
  for (const std::string& t : types) chain.push_back(make(t));
  const std::vector<float> in_l = noise(1), in_r = noise(2);
  std::vector<float> l(kFxBlock), r(kFxBlock);
  dsp::BlockCtx ctx;
  ctx.playing = true;
  for (auto _ : state) {
    for (std::size_t b = 0; b < kFxBlocks; ++b) {
      std::copy_n(in_l.begin() + b * kFxBlock, kFxBlock, l.begin());
      std::copy_n(in_r.begin() + b * kFxBlock, kFxBlock, r.begin());
      for (auto& device : chain) device->process(l, r, ctx);
      ctx.position += kFxBlock;
    }
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  // Seconds of audio per second of processing.
  state.counters["x_realtime"] = benchmark::Counter(
      double(kFxBlock * kFxBlocks) / kRate * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The effect types, named here rather than asked of the registry: benchmarks register
// during static initialisation, before the registry's own tables may be ready. A type this
// build does not make is skipped.
constexpr const char* kEffects[] = {"eq",     "compressor", "gate",    "deesser", "limiter", "delay",
                                    "reverb", "saturator",  "fet",     "opto",    "buscomp", "clipper",
                                    "phaser", "flanger",    "tremolo", "chorus",  "imager",  "transient",
                                    "amp",    "multiband",  "bassenh", "tubeeq",  "retro"};

std::vector<std::string> built_effects() {
  std::vector<std::string> out;
  for (const char* type : kEffects) {
    if (dsp::create(type)) out.emplace_back(type);
  }
  return out;
}

void effect(benchmark::State& state, const std::string& type) {
  if (!dsp::create(type)) {
    state.SkipWithError("not part of this build");
    return;
  }
  run_chain(state, {type});
}

const bool kRegistered = [] {
  for (const char* type : kEffects) {
    benchmark::RegisterBenchmark((std::string("BM_Effect/") + type).c_str(), [type](benchmark::State& state) {
      effect(state, type);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BM_EveryEffectInOneChain", [](benchmark::State& state) {
    run_chain(state, built_effects());
  })->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
