// A gain and a biquad as community plugins in the sandbox against the same code compiled
// natively (wasm2c of the same module), both over 60 s of stereo audio at 48 kHz in 64-frame
// blocks. The native side follows the same protocol: copy a block into the module's memory,
// call, copy it back; the sandbox adds the time-limited call through V8 and the output clamp.
// Goals: the sandboxed plugin within 1.5x of native; the per-call overhead under 1 us.

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "community/plugin.h"
#include "engine/dsp/processor.h"
#include "sandbox/module.h"

extern "C" {
#include "biquad_native.h"
#include "gain_native.h"
}

namespace {

constexpr std::size_t k_block = 64;
constexpr std::size_t k_seconds_frames = 60 * 48000;  // 60 s
constexpr std::uint32_t k_buf_l = 65536, k_buf_r = 98304;

std::vector<std::uint8_t> module_bytes(const char* name) {
  std::ifstream in(std::string(TEMBRIX_BENCH_WASM_DIR) + "/" + name + ".wasm", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::vector<float> out(n);
  for (float& x : out) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  return out;
}

// 60 s through one community plugin, block by block.
// The block size is the benchmark's argument: 64 frames is the goal's; 512 shows how the
// per-block cost of the call weighs against the work.
void run_sandboxed(benchmark::State& state, const char* name) {
  const auto block = static_cast<std::size_t>(state.range(0));
  const std::size_t blocks = k_seconds_frames / block;
  auto plugin = community::Plugin::create(module_bytes(name), static_cast<std::uint32_t>(block), 48000.0f);
  if (!plugin) {
    state.SkipWithError(plugin.error().c_str());
    return;
  }
  std::vector<float> left = noise(block, 1), right = noise(block, 2);
  const dsp::BlockCtx ctx;
  for (auto _ : state) {
    for (std::size_t b = 0; b < blocks; ++b) (*plugin)->process(left, right, ctx);
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["per_block"] =
      benchmark::Counter(static_cast<double>(blocks),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <class Instance, void (*Instantiate)(Instance*), void (*Process)(Instance*, u32),
          void (*Free)(Instance*)>
void run_native(benchmark::State& state) {
  const auto block = static_cast<std::size_t>(state.range(0));
  const std::size_t blocks = k_seconds_frames / block;
  Instance instance;
  Instantiate(&instance);
  std::uint8_t* memory = instance.w2c_memory.data;
  std::vector<float> left = noise(block, 1), right = noise(block, 2);
  for (auto _ : state) {
    for (std::size_t b = 0; b < blocks; ++b) {
      std::memcpy(memory + k_buf_l, left.data(), block * 4);
      std::memcpy(memory + k_buf_r, right.data(), block * 4);
      Process(&instance, static_cast<u32>(block));
      std::memcpy(left.data(), memory + k_buf_l, block * 4);
      std::memcpy(right.data(), memory + k_buf_r, block * 4);
    }
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["per_block"] =
      benchmark::Counter(static_cast<double>(blocks),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Free(&instance);
}

void BM_GainNative(benchmark::State& state) {
  run_native<Z_gain_instance_t, Z_gain_instantiate, Z_gainZ_tmb_process, Z_gain_free>(state);
}
void BM_GainSandboxed(benchmark::State& state) { run_sandboxed(state, "gain"); }
void BM_BiquadNative(benchmark::State& state) {
  run_native<Z_biquad_instance_t, Z_biquad_instantiate, Z_biquadZ_tmb_process, Z_biquad_free>(state);
}
void BM_BiquadSandboxed(benchmark::State& state) { run_sandboxed(state, "biquad"); }

// The cost of one call into a module inside a block's entry (tmb_set_param, which does nothing
// but store its value), and of the entry itself that a block pays once.
void BM_SandboxCall(benchmark::State& state) {
  auto module = sandbox::Module::compile(module_bytes("gain"));
  auto instance = (*module)->instantiate(k_block, 48000.0f);
  struct Ctx {
    sandbox::Instance* in;
    benchmark::State* state;
  } ctx{instance->get(), &state};
  (*instance)->with_entry(
      [](void* c) {
        auto& x = *static_cast<Ctx*>(c);
        for (auto _ : *x.state) x.in->set_param(0, 0.5f);
      },
      &ctx);
}
void BM_SandboxBlockEntry(benchmark::State& state) {
  auto module = sandbox::Module::compile(module_bytes("gain"));
  auto instance = (*module)->instantiate(k_block, 48000.0f);
  for (auto _ : state) (*instance)->with_entry([](void*) {}, nullptr);
}

}  // namespace

BENCHMARK(BM_GainNative)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GainSandboxed)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BiquadNative)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BiquadSandboxed)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SandboxCall);
BENCHMARK(BM_SandboxBlockEntry);

int main(int argc, char** argv) {
  wasm_rt_init();
  Z_gain_init_module();
  Z_biquad_init_module();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  wasm_rt_free();
  return 0;
}
