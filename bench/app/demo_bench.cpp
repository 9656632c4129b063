// The demo song: rendering its ten stems and three vocal takes, building the whole song
// (stems, WAV files, imports and every command) into a fresh engine, and rendering its 48 s
// mix offline. Goal: the whole demo ready in under 5 s of wall time on one core; run pinned,
// e.g. `taskset -c 7 build/bench/app/demo_bench`.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/demo/demo_song.h"
#include "app/demo/stems.h"
#include "app/demo/voice.h"
#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"

namespace {

void BM_RenderStems(benchmark::State& state) {
  for (auto _ : state) {
    auto stems = app::demo::render_stems(app::demo::k_song_samples);
    benchmark::DoNotOptimize(stems);
  }
}
BENCHMARK(BM_RenderStems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RenderVocalTakes(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& recipe : {app::demo::verse_take(), app::demo::chorus_take(), app::demo::adlib_take()})
      benchmark::DoNotOptimize(app::demo::render_vocal_take(recipe));
  }
}
BENCHMARK(BM_RenderVocalTakes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The whole demo as a new user waits for it: stems, takes, files, imports and commands.
void BM_BuildDemoSong(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
    state.ResumeTiming();
    auto ids = app::demo::build_demo_song(*engine);
    if (!ids) state.SkipWithError(ids.error().c_str());
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildDemoSong)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The 48 s mix of the built song rendered offline through the published plan.
void BM_RenderDemoMix(benchmark::State& state) {
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  if (auto ids = app::demo::build_demo_song(*engine); !ids) {
    state.SkipWithError(ids.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto mix = engine->bounce(std::nullopt, 0.0, 48.0);
    if (!mix) state.SkipWithError(mix.error().c_str());
    benchmark::DoNotOptimize(mix);
  }
}
BENCHMARK(BM_RenderDemoMix)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
