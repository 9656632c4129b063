// Latency of the everyday edits (a fader move, a device parameter, a clip drag) on a project
// of 200 tracks, each with a compressor (and an EQ, argument 1), half of them with four MIDI
// clips. Every call is a full command: arguments, the edit wrapper's copy and comparison,
// undo step, engine sync and plan.
// Counters p50_ms and p99_ms give the median and the 99th percentile of single calls.

#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/percentiles.h"
#include "engine/engine/engine.h"
#include "tests/support/commands_engine.h"

namespace {

using Json = nlohmann::json;

struct Big {
  std::shared_ptr<engine::Engine> engine = test_support::commands_engine(48000);
  std::vector<std::string> tracks;
  std::vector<std::string> clips;

  explicit Big(bool with_eq) {
    for (int i = 0; i < 200; ++i) {
      const bool inst = i % 2 == 1;
      auto t = engine->command("track_add",
                               {{"kind", inst ? "instrument" : "audio"}, {"name", "T" + std::to_string(i)}});
      const std::string id = t.value()["id"];
      tracks.push_back(id);
      if (with_eq) (void)engine->command("fx_add", {{"target", id}, {"type", "eq"}});
      (void)engine->command("fx_add", {{"target", id}, {"type", "compressor"}});
      if (inst) {
        for (int c = 0; c < 4; ++c) {
          Json notes = Json::array();
          for (int n = 0; n < 16; ++n) notes.push_back({{"pitch", 60 + n % 12}, {"start", n * 0.5}});
          auto clip = engine->command("midi_clip_create",
                                      {{"track", id}, {"start", c * 4.0}, {"length", 4}, {"notes", notes}});
          clips.push_back(clip.value()["id"]);
        }
      }
    }
  }
};

// The EQ carries 244 parameters, the heaviest record a track usually holds.
Big& big(bool with_eq) {
  static Big heavy(true);
  static Big light(false);
  return with_eq ? heavy : light;
}

template <class MakeArgs>
void run(benchmark::State& state, const char* name, MakeArgs make) {
  Big& b = big(state.range(0) != 0);
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    Json args = make(b, i++);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = b.engine->command(name, std::move(args));
    const auto t1 = std::chrono::steady_clock::now();
    if (!r) state.SkipWithError(r.error().c_str());
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  bench::report_percentiles(state, ms, "p50_ms", "p99_ms");
}

void BM_TrackSet(benchmark::State& state) {
  run(state, "track_set", [](Big& b, std::size_t i) {
    return Json{{"track", b.tracks[i % b.tracks.size()]}, {"volume_db", -static_cast<double>(i % 24)}};
  });
}

void BM_FxSet(benchmark::State& state) {
  run(state, "fx_set", [](Big& b, std::size_t i) {
    return Json{{"target", b.tracks[i % b.tracks.size()]},
                {"plugin", "compressor"},
                {"params", {{"threshold_db", -10.0 - static_cast<double>(i % 30)}}}};
  });
}

void BM_ClipMove(benchmark::State& state) {
  run(state, "clip_move", [](Big& b, std::size_t i) {
    return Json{{"clip", b.clips[i % b.clips.size()]}, {"start", 1.0 + static_cast<double>(i % 50) * 0.25}};
  });
}

// Argument 1: every track also has an EQ; 0: compressor only.
BENCHMARK(BM_TrackSet)->Arg(1)->Arg(0)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FxSet)->Arg(1)->Arg(0)->Iterations(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClipMove)->Arg(1)->Arg(0)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
