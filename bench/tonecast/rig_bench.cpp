// A whole Tonecast rig (pedals, a capture as the amp, cabinet, rack) beside its amp alone, for
// the standard WaveNet and the LSTM captures of the shared data folder: 48 kHz, 64-frame
// blocks, a mono DI on both sides as a guitar track gives it. "x_realtime" is seconds of audio
// per second of run time on one core; the rig should stay within 1.3 times its amp's cost.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "engine/dsp/tonecast/rig.h"
#include "engine/dsp/tonecast/tonecast.h"
#include "engine/nam/capture.h"
#include "engine/nam/net.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t k_rig_block = 64;
constexpr float k_rig_rate = 48000;

std::vector<float> rig_noise(std::size_t n) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

void rig_report(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * k_rig_block / k_rig_rate, benchmark::Counter::kIsRate);
}

void bench_amp(benchmark::State& state, std::shared_ptr<tonecast::nam::Net> net) {
  const auto in = rig_noise(k_rig_block);
  std::vector<float> out(k_rig_block);
  for (auto _ : state) {
    net->network->process(in.data(), out.data(), k_rig_block);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  rig_report(state);
}

void bench_rig(benchmark::State& state, std::shared_ptr<tonecast::Rig> rig) {
  tonecast::rig::Tonecast dev;
  dev.prepare(k_rig_rate, k_rig_block);
  dev.set_state(rig->to_state());
  const auto in = rig_noise(k_rig_block);
  std::vector<float> l(k_rig_block), r(k_rig_block);
  dsp::BlockCtx ctx;
  // Past the swap and past the second of identical sides after which one channel plays both.
  for (int i = 0; i < 1600; ++i) {
    l = in;
    r = in;
    dev.process(l, r, ctx);
  }
  for (auto _ : state) {
    std::copy(in.begin(), in.end(), l.begin());
    std::copy(in.begin(), in.end(), r.begin());
    dev.process(l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    benchmark::ClobberMemory();
  }
  rig_report(state);
}

struct RigBenchRegistrar {
  RigBenchRegistrar() {
    const char* env = std::getenv("TEMBRIX_NAM_DATA");
    const fs::path folder = env ? fs::path(env) : fs::path(TEMBRIX_NAM_DATA);
    for (const char* name : {"wavenet_a1_standard.nam", "lstm.nam"}) {
      std::ifstream f(folder / name, std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      auto capture = tonecast::nam::Capture::parse(s.str(), name);
      if (!capture) continue;
      auto net = tonecast::nam::Net::build(*capture);
      if (!net) continue;
      auto rig = std::make_shared<tonecast::Rig>(
          tonecast::Rig::from_nam(*capture, tonecast::Instrument::guitar, true));
      rig->chain.pre = {{1, "gate", true, {}}, {2, "overdrive", true, {}}};
      rig->chain.post = {{3, "echo", true, {}}, {4, "hall", true, {}}};
      rig->chain.cab = "4x12_closed";
      benchmark::RegisterBenchmark((std::string("Rig/") + name + "/amp alone").c_str(), bench_amp,
                                   std::make_shared<tonecast::nam::Net>(std::move(net.value())));
      benchmark::RegisterBenchmark((std::string("Rig/") + name + "/whole rig").c_str(), bench_rig, rig);
    }
  }
};

const RigBenchRegistrar k_rig_bench_registrar;

}  // namespace
