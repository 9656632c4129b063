// The sound library's speed goals: sound_list with a query over a catalogue of 20,000 items
// (the built-ins and a generated online library), p99 under 5 ms; and a preview's start, from
// the command to the buffer in the preview slot, under 50 ms. Each benchmark reports its p99
// over its iterations as the counter p99_ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/setup/engine_setup.h"
#include "engine/sounds/catalog.h"
#include "engine/sounds/online.h"

namespace {

using nlohmann::json;

// One scratch folder and one engine per benchmark. The environment is set before the engine is
// made, so the settings and library paths it finds lie inside the folder.
struct Fixture {
  std::filesystem::path dir;
  std::shared_ptr<engine::Engine> engine;

  Fixture() {
    char pattern[] = "/tmp/tembrix-sounds-bench-XXXXXX";
    dir = mkdtemp(pattern);
    setenv("TEMBRIX_SETTINGS_DIR", (dir / "settings").c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", (dir / "library").c_str(), 1);
    engine = setup::new_engine(48000);
  }
  ~Fixture() {
    // The order matters: the engine and then the online library let go of their state before the
    // folder they point into is deleted.
    engine.reset();
    sounds::online::reset_for_tests();
    // The overload with an error code does not throw on a failed delete, which would end the
    // program from inside a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // An online library that brings the whole catalogue to `total` items.
  void online_library(std::size_t total) {
    // Counted first so the generated items fill just the gap: with 500 built-ins, a total of
    // 20,000 needs 19,500 more. If the built-ins already reach the total, none are added.
    const std::size_t builtins = sounds::catalog(*engine).size();
    static const char* const instruments[] = {"kick", "snare", "hat", "bass", "keys", "pad", "fx", "perc"};
    static const char* const kinds[] = {"oneshot", "loop", "midi"};
    json items = json::array();
    for (std::size_t i = builtins; i < total; ++i) {
      json f = json::array({json::array({"hard", "sounds/files/x/" + std::to_string(i) + ".wav"})});
      // The fields cycle at different lengths to vary the items: number 12345 is a oneshot snare
      // in pack-123 with tag45 and a "b" of 115. The tag "warm" is on all of them and one in eight
      // is a "pad", so the benchmark's query has plenty to match.
      items.push_back({{"t", kinds[i % 3]},
                       {"p", "pack-" + std::to_string(i / 100)},
                       {"n", "Sound " + std::to_string(i)},
                       {"i", instruments[i % 8]},
                       {"g", json::array({"warm", "dark", "tag" + std::to_string(i % 50)})},
                       {"k", "C minor"},
                       {"b", 90 + static_cast<double>(i % 40)},
                       {"f", f}});
    }
    const std::filesystem::path base = dir / "server";
    std::filesystem::create_directories(base / "sounds");
    // The stream is a temporary, closed at the end of this statement, so the catalogue is complete
    // on disk before the online library is enabled.
    std::ofstream(base / "sounds" / "catalog.json") << json{{"items", items}}.dump();
    setenv("TEMBRIX_SOUNDS_URL", ("file://" + base.string()).c_str(), 1);
    sounds::online::enable();
    // Waits for the background load, so the catalogue is in place before anyone counts or queries
    // it.
    sounds::online::wait_idle(60);
  }
};

// Taken by value because it sorts. Of 500 timings it returns index 495, with four slower ones
// above it; of 30 it returns index 29, the slowest.
double p99(std::vector<double> ms) {
  if (ms.empty()) return 0;
  std::sort(ms.begin(), ms.end());
  return ms[std::min(ms.size() - 1, static_cast<std::size_t>(0.99 * static_cast<double>(ms.size())))];
}

void BM_SoundListQuery20000(benchmark::State& state) {
  Fixture f;
  f.online_library(20000);
  // The real size goes into the report, so a library that failed to load shows up as a low item
  // count.
  const std::size_t size = sounds::catalog(*f.engine).size();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = f.engine->command("sound_list", {{"query", "warm pad"}});
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(r);
  }
  state.counters["items"] = static_cast<double>(size);
  state.counters["p99_ms"] = p99(ms);
}
BENCHMARK(BM_SoundListQuery20000)->Iterations(500)->Unit(benchmark::kMillisecond);

void BM_PreviewStart(benchmark::State& state) {
  Fixture f;
  // The environment outlives a fixture, so this replaces the address the list benchmark leaves
  // behind, which names a deleted folder.
  setenv("TEMBRIX_SOUNDS_URL", "off", 1);
  (void)f.engine->command("sound_preview", {{"id", "Soft Keys"}});  // the scratch engine is made once
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = f.engine->command("sound_preview", {{"id", "Soft Keys"}});
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  state.counters["p99_ms"] = p99(ms);
}
BENCHMARK(BM_PreviewStart)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
