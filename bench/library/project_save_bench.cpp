// Saving a large project that is being worked on: the 1,000-track project of the edit
// benchmarks (bench/support/edit_project.h) after 300 everyday edits, so its undo history is
// full, saved in its own folder with `project_save` through `Engine::command`.
//   BM_Save: one save after one more edit (untimed), as a musician saves now and then.
//   BM_EditDuringSave: a save (autosave:1, a forced `project_autosave`) runs on a second
//     thread; edits sent one after another while it runs, each timed from its sending to its
//     answer.
//   BM_EditAlone: the same edits with no save running, about as long as the run above.
// Counters p50_ms, p99_ms and max_ms are of single calls; over_5ms counts the edits that took
// longer than 5 ms (the engine's other threads take the lock too, saving or not).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/edit_project.h"
#include "bench/support/percentiles.h"
#include "engine/engine/engine.h"
#include "engine/library/project_io.h"
#include "engine/library/session.h"
#include "engine/library/settings_store.h"
#include "engine/library_engine/engine_host.h"
#include "engine/setup/engine_setup.h"

namespace {

using Json = nlohmann::json;

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 8.0;
constexpr int k_tracks = 1000;
constexpr int k_edits = 300;

struct Fixture {
  Fixture() {
    std::string templ = (std::filesystem::temp_directory_path() / "tembrix-save-bench-XXXXXX").string();
    root = mkdtemp(templ.data());
    setenv("TEMBRIX_SETTINGS_DIR", root.c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", root.c_str(), 1);
    engine = setup::new_engine(k_rate);
    // As in the program: the settings in use and a session running (saves rewrite its file).
    library::use_default_settings(*library::host_of(*engine));
    (void)library::session_begin(*library::host_of(*engine));
    for (int s = 0; s < bench::k_edit_sources; ++s)
      engine->put_audio("ast_noise" + std::to_string(s), bench::edit_noise(s, k_rate, k_seconds));
    library::install_project(*library::host_of(*engine),
                             bench::edit_project(*engine, k_tracks, k_rate, k_seconds));
    const model::Project p = engine->project();
    for (const model::Track& t : p.tracks) {
      tracks.push_back(t.id);
      comps.push_back(t.chain[1].id);
    }
    folder = root / "Edits";
    if (!engine->command("project_save", Json{{"path", folder.string()}})) abort();
    for (int i = 0; i < k_edits; ++i) {
      if (!edit()) abort();
    }
  }
  ~Fixture() {
    library::session_end(*library::host_of(*engine));
    engine.reset();
    std::filesystem::remove_all(root);
  }

  // One everyday edit that changes the project: a fader or a compressor's threshold on track
  // i * 7 mod n, with values of a period (997) that divides no track count.
  bool edit() {
    const std::size_t i = calls++;
    const std::size_t at = i * 7 % tracks.size();
    const double value = -10.0 - static_cast<double>(i % 997) * 0.01;
    if (i % 2 == 0)
      return static_cast<bool>(engine->command("track_set", {{"track", tracks[at]}, {"volume_db", value}}));
    return static_cast<bool>(engine->command(
        "fx_set", {{"target", tracks[at]}, {"plugin", comps[at]}, {"params", {{"threshold_db", value}}}}));
  }
  bool save() { return static_cast<bool>(engine->command("project_save", Json::object())); }
  bool autosave() { return static_cast<bool>(engine->command("project_autosave", Json{{"force", true}})); }

  std::filesystem::path root;
  std::filesystem::path folder;
  std::shared_ptr<engine::Engine> engine;
  std::vector<std::string> tracks;
  std::vector<std::string> comps;
  std::size_t calls = 0;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Percentiles, the longest wait and how many edits waited over 5 ms.
void report_waits(benchmark::State& state, std::vector<double>& ms) {
  state.counters["edits"] = static_cast<double>(ms.size());
  if (ms.empty()) return;
  bench::report_percentiles(state, ms, "p50_ms", "p99_ms");
  state.counters["max_ms"] = ms.back();
  state.counters["over_5ms"] =
      static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 5.0; }));
}

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Save(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> ms;
  for (auto _ : state) {
    state.PauseTiming();
    const bool edited = f.edit();
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    const bool saved = f.save();
    ms.push_back(ms_since(t0));
    if (!edited || !saved) {
      state.SkipWithError("the edit or the save failed");
      break;
    }
  }
  bench::report_percentiles(state, ms, "p50_ms", "p99_ms");
}

void BM_EditDuringSave(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> ms;
  bool failed = false;
  for (auto _ : state) {
    if (!f.edit()) failed = true;  // something to save
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    bool saved = false;
    std::thread saver([&] {
      started.store(true);
      saved = state.range(0) == 0 ? f.save() : f.autosave();
      done.store(true);
    });
    while (!started.load()) std::this_thread::yield();
    while (!done.load()) {
      const auto t0 = std::chrono::steady_clock::now();
      if (!f.edit()) failed = true;
      ms.push_back(ms_since(t0));
    }
    saver.join();
    if (failed || !saved) {
      state.SkipWithError("an edit or the save failed");
      break;
    }
  }
  report_waits(state, ms);
}

void BM_EditAlone(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool edited = f.edit();
    ms.push_back(ms_since(t0));
    if (!edited) {
      state.SkipWithError("the edit failed");
      break;
    }
  }
  report_waits(state, ms);
}

BENCHMARK(BM_Save)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditDuringSave)
    ->ArgName("autosave")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_EditAlone)->Iterations(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
