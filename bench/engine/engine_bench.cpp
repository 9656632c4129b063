// Offline render speed (seconds of audio per second of CPU time on the one rendering core) of projects of
// stereo audio tracks, each with a Utility and a send to one of four buses; and the time to compile and
// publish the plan of the largest one.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/mix_project.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/offline.h"

namespace {

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 10.0;

void BM_OfflineRender(benchmark::State& st) {
  auto engine = bench::mix_project(static_cast<int>(st.range(0)), k_rate, k_seconds);
  const graph::PlanPtr plan = engine->shared().plan.published();
  const auto end = static_cast<std::uint64_t>(k_rate * k_seconds);
  for (auto _ : st) {
    auto out = graph::render_offline_ctl(*plan, 0, end, 0, 0, true,
                                         [](std::span<const float>, std::span<const float>) { return true; });
    benchmark::DoNotOptimize(out.first.data());
  }
  st.counters["x_realtime"] = benchmark::Counter(k_seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OfflineRender)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_CompileAndPublish(benchmark::State& st) {
  auto engine = bench::mix_project(256, k_rate, k_seconds);
  auto state = engine->lock_state();
  for (auto _ : st) {
    engine::publish_plan(*state, engine->shared());
    engine->shared().plan.acquire();  // the audio side takes it, so the old one retires
  }
}
BENCHMARK(BM_CompileAndPublish)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
