// Engine::command latency on a 200-track project (median and 99th percentile per call), and
// the memory that 300 undo steps of single-parameter edits hold against one project copy.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench/support/percentiles.h"
#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/graph/audio_source.h"
#include "tests/engine/commands/big_project.h"
#include "tests/support/commands_engine.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::shared_ptr<engine::Engine> big_engine() {
  auto engine = test_support::commands_engine(48000);
  auto r = commands::edit(*engine, [](engine::EngineState& s) -> commands::CmdResult {
    s.project = cmdtest::big_project();
    // The recordings' files are imaginary: give every asset decoded audio, as an opened
    // project has, so the syncs measure edits rather than failed file opens.
    auto silence = std::make_shared<graph::AudioSource>();
    silence->channels.assign(2, std::vector<float>(48000 * 8, 0.0f));
    for (const auto& [id, asset] : s.project.assets) s.audio[id] = silence;
    return json::object();
  });
  if (!r.ok()) std::abort();
  return engine;
}

void run(engine::Engine& engine, std::string_view name, json args) {
  auto r = engine.command(name, std::move(args));
  if (!r.ok()) std::abort();
}

template <class F>
double time_ms(F&& f) {
  const auto t0 = Clock::now();
  f();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One undo of a single-parameter edit; the redo that restores the history is not timed.
void BM_Undo(benchmark::State& state) {
  auto engine = big_engine();
  for (std::size_t k = 0; k < 20; ++k) {
    auto r = commands::edit(*engine, [k](engine::EngineState& s) -> commands::CmdResult {
      cmdtest::single_parameter_edit(s.project, k);
      return json::object();
    });
    if (!r.ok()) std::abort();
  }
  std::vector<double> ms;
  for (auto _ : state) {
    ms.push_back(time_ms([&] { run(*engine, "undo", json::object()); }));
    state.PauseTiming();
    run(*engine, "redo", json::object());
    state.ResumeTiming();
  }
  bench::report_percentiles(state, ms, "median_ms", "p99_ms");
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond)->Iterations(300);

// transport_set changing one value each call: the whole edit road (snapshot, change test,
// undo step, graph sync, plan publication).
void BM_TransportSet(benchmark::State& state) {
  auto engine = big_engine();
  std::vector<double> ms;
  double db = 0;
  for (auto _ : state) {
    db = db <= -59 ? 0 : db - 0.5;
    ms.push_back(time_ms([&] { run(*engine, "transport_set", {{"metronome_db", db}}); }));
  }
  bench::report_percentiles(state, ms, "median_ms", "p99_ms");
}
BENCHMARK(BM_TransportSet)->Unit(benchmark::kMillisecond)->Iterations(300);

// Memory held by 300 undo steps of single-parameter edits, against one project copy.
void BM_UndoMemory(benchmark::State& state) {
  for (auto _ : state) {
    auto engine = big_engine();
    const model::Project project = engine->project();
    std::size_t copy_bytes = 0;
    {
      const std::size_t before = mallinfo2().uordblks;
      const model::Project copy = project;
      copy_bytes = mallinfo2().uordblks - before;
    }
    for (std::size_t k = 0; k < commands::k_undo_limit; ++k) {
      auto r = commands::edit(*engine, [k](engine::EngineState& s) -> commands::CmdResult {
        cmdtest::single_parameter_edit(s.project, k);
        return json::object();
      });
      if (!r.ok()) std::abort();
    }
    std::vector<engine::Snapshot> history;
    const std::size_t with = mallinfo2().uordblks;
    history.swap(engine->lock_state()->undo);
    history = {};
    const std::size_t history_bytes = with - mallinfo2().uordblks;
    state.counters["project_MB"] = static_cast<double>(copy_bytes) / 1e6;
    state.counters["history_MB"] = static_cast<double>(history_bytes) / 1e6;
    state.counters["ratio"] = static_cast<double>(history_bytes) / static_cast<double>(copy_bytes);
  }
}
BENCHMARK(BM_UndoMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
