// The demo song: rendering its ten stems and three vocal takes, building the whole song
// (stems, WAV files, imports and every command) into a fresh engine, and rendering its 48 s
// mix offline. Goal: the whole demo ready in under 5 s of wall time on one core. Then each
// device demo's screenshot run of the built program, from its start to the written picture,
// with the demo song's files already on disk (a first run writes them). Goal: each run under
// 10 s on two cores. Run pinned, e.g. `taskset -c 6,7 build/bench/app/demo_bench`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine/engine.h"
#include "engine/setup/engine_setup.h"
#include "headless/demo/demo_song.h"
#include "headless/demo/stems.h"
#include "headless/demo/voice.h"
#include "tests/support/shots.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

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

// One screenshot run of the program on a display of its own: true when it wrote its picture.
bool screenshot_run(const std::string& display, const std::filesystem::path& dir, const std::string& select) {
  const auto q = test_support::shell_quote;
  const std::filesystem::path shot = dir / (select + ".png");
  // The demos keep the material they make in the runtime folder, as on a desktop session.
  std::filesystem::create_directories(dir / "run");
  std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
  const std::string cmd = "env DISPLAY=" + display + " XDG_RUNTIME_DIR=" + q((dir / "run").string()) +
                          " TEMBRIX_SETTINGS_DIR=" + q((dir / "s").string()) +
                          " TEMBRIX_LIBRARY_DIR=" + q((dir / "l").string()) + " LIBGL_ALWAYS_SOFTWARE=1 " +
                          q(TEMBRIX_EXE) + " --screenshot " + q(shot.string()) + " --size 1600x1000 --demo " +
                          q((dir / "song").string()) + " --select " + q(select) + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0 && std::filesystem::exists(shot);
}

void BM_DeviceDemoScreenshot(benchmark::State& state, const char* select) {
  static test_support::TempDir dir("tembrix-demo-bench");
  static test_support::Xvfb display;
  // A first run of each demo writes its material; the timed runs find it on disk.
  static const bool ready = display.open("1920x1200x24") && screenshot_run(display.name(), dir.path(), "fx-eq");
  if (ready && state.thread_index() == 0) screenshot_run(display.name(), dir.path(), select);
  if (!ready) {
    state.SkipWithError("no virtual display, or the first run wrote no picture");
    return;
  }
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!screenshot_run(display.name(), dir.path(), select)) state.SkipWithError("no picture");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}
#define DEVICE_DEMO(word)                                                            \
  BENCHMARK_CAPTURE(BM_DeviceDemoScreenshot, word, #word)                           \
      ->Unit(benchmark::kMillisecond)                                                \
      ->UseManualTime()                                                              \
      ->Iterations(2)
DEVICE_DEMO(fx-tide);
DEVICE_DEMO(fx-videz);
DEVICE_DEMO(fx-current);
DEVICE_DEMO(fx-breaker);
DEVICE_DEMO(fx-sampled);
DEVICE_DEMO(fx-chop);
DEVICE_DEMO(fx-salvage);
DEVICE_DEMO(fx-tonecast);
#undef DEVICE_DEMO

}  // namespace

BENCHMARK_MAIN();
