// What one everyday edit costs as the project grows: a knob (`fx_set` of one compressor
// parameter), a fader (`track_set` volume), one automation point (`automation_set`) and a
// clip's notes (`midi_notes_set`) on projects of 10, 200 and 1000 tracks, each track with an
// EQ and a compressor (audio tracks play noise, instrument tracks a synth and a clip of
// notes, every track has a volume lane). Each edit runs through `Engine::command` in process
// and as a POST /cmd over the control port (one keep-alive client on the loopback address);
// `fx_add` of a compressor runs at 1000 tracks (each added device is removed again, untimed).
// Counters p50_ms and p99_ms give the median and the 99th percentile of single calls; the
// goals compare them between track counts of one run. BM_Render gives the audio side's cost
// of a second of the 200-track mix.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/support/edit_project.h"
#include "bench/support/http_round_trips.h"
#include "bench/support/percentiles.h"
#include "bench/support/served_engine.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/project.h"

namespace {

using Json = nlohmann::json;

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 8.0;

// One engine with the project of `count` tracks open and its control port served.
struct Fixture : bench::ServedEngine {
  explicit Fixture(int count)
      : ServedEngine("tembrix-edit-bench", k_rate, [count](engine::Engine& e) {
          for (int s = 0; s < bench::k_edit_sources; ++s)
            e.put_audio("ast_noise" + std::to_string(s), bench::edit_noise(s, k_rate, k_seconds));
          library::install_project(*library::host_of(e), bench::edit_project(e, count, k_rate, k_seconds));
        }) {
    const model::Project p = engine->project();
    for (const model::Track& t : p.tracks) {
      tracks.push_back(t.id);
      comps.push_back(t.chain[1].id);
      if (t.kind == model::TrackKind::instrument) clips.push_back(t.clips.front().id);
    }
  }
  std::vector<std::string> tracks;
  std::vector<std::string> comps;
  std::vector<std::string> clips;
  // Calls made so far per command, across runs: a run goes on where the one before stopped,
  // so it never sends a value the project already holds.
  std::map<std::string, std::size_t> calls;
};

Fixture& fixture(int count) {
  static std::map<int, std::unique_ptr<Fixture>> made;
  auto& f = made[count];
  if (!f) f = std::make_unique<Fixture>(count);
  return *f;
}

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Sends `name` with the arguments `make` gives for call i, in process or over the port, and
// reports single-call percentiles. Every call changes the project: call i edits track
// i * 7 mod n, whose previous edit (the same command) was call i - n, and the values cycle
// with periods (31, 23, 24) that divide none of 10, 200, 1000 nor the clip counts 5, 100, 500.
// An answer that is not a success ends the run.
template <class MakeArgs>
void run(benchmark::State& state, const char* name, MakeArgs make) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const bool port = state.range(1) != 0;
  CURL* curl = port ? curl_easy_init() : nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  if (curl) {
    headers = curl_slist_append(nullptr, f.auth.c_str());
    const std::string url = "http://127.0.0.1:" + std::to_string(f.server->port()) + "/cmd";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &keep_body);
  }
  std::string answer;
  std::vector<double> ms;
  std::size_t& i = f.calls[name];
  for (auto _ : state) {
    Json args = make(f, i++);
    if (curl) {
      body = Json{{"name", name}, {"args", std::move(args)}}.dump();
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
      answer.clear();
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
      const auto t0 = std::chrono::steady_clock::now();
      long status = 0;
      const bool ok = curl_easy_perform(curl) == CURLE_OK &&
                      (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status), status == 200);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (!ok || !answer.starts_with(R"({"ok":true)")) {
        state.SkipWithError(ok ? answer.c_str() : "request failed");
        break;
      }
      continue;
    }
    const auto t0 = std::chrono::steady_clock::now();
    auto r = f.engine->command(name, std::move(args));
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!r) {
      state.SkipWithError(r.error().c_str());
      break;
    }
  }
  bench::report_percentiles(state, ms, "p50_ms", "p99_ms");
  if (curl) {
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
}

void BM_FxSet(benchmark::State& state) {
  run(state, "fx_set", [](Fixture& f, std::size_t i) {
    return Json{{"target", f.tracks[i * 7 % f.tracks.size()]},
                {"plugin", f.comps[i * 7 % f.comps.size()]},
                {"params", {{"threshold_db", -10.0 - static_cast<double>(i % 31)}}}};
  });
}

void BM_TrackSet(benchmark::State& state) {
  run(state, "track_set", [](Fixture& f, std::size_t i) {
    return Json{{"track", f.tracks[i * 7 % f.tracks.size()]}, {"volume_db", -static_cast<double>(i % 23)}};
  });
}

void BM_AutomationSet(benchmark::State& state) {
  run(state, "automation_set", [](Fixture& f, std::size_t i) {
    return Json{{"target", f.tracks[i * 7 % f.tracks.size()]},
                {"plugin", f.comps[i * 7 % f.comps.size()]},
                {"param", "threshold_db"},
                {"points", Json::array({{{"time", static_cast<double>(i % 8)},
                                         {"value", -10.0 - static_cast<double>(i % 31)}}})}};
  });
}

void BM_MidiNotesSet(benchmark::State& state) {
  run(state, "midi_notes_set", [](Fixture& f, std::size_t i) {
    Json notes = Json::array();
    for (int n = 0; n < 16; ++n)
      notes.push_back(
          {{"pitch", 48 + static_cast<int>((n * 5 + i) % 24)}, {"start", n * 0.5}, {"length", 0.4}});
    return Json{{"clip", f.clips[i * 7 % f.clips.size()]}, {"notes", std::move(notes)}};
  });
}

// A compressor added to one track, timed; the device is removed again untimed so that the
// project keeps its size.
void BM_FxAdd(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  std::vector<double> ms;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& track = f.tracks[i++ * 7 % f.tracks.size()];
    const auto t0 = std::chrono::steady_clock::now();
    auto added = f.engine->command("fx_add", {{"target", track}, {"type", "compressor"}});
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!added) {
      state.SkipWithError(added.error().c_str());
      break;
    }
    auto removed = f.engine->command("fx_remove", {{"target", track}, {"plugin", (*added)["id"]}});
    if (!removed) {
      state.SkipWithError(removed.error().c_str());
      break;
    }
  }
  bench::report_percentiles(state, ms, "p50_ms", "p99_ms");
}

// The published plan of the 200-track project rendered in blocks of 256 frames, as the
// output callback renders it while playing; one iteration is a second of audio.
void BM_Render(benchmark::State& state) {
  Fixture& f = fixture(200);
  f.engine->shared().output_open.store(true, std::memory_order_release);
  const graph::PlanPtr plan = f.engine->shared().plan.published();
  auto scratch = graph::Scratch::create();
  constexpr std::size_t k_block = 256;
  std::vector<float> left(k_block), right(k_block);
  const auto end = static_cast<std::uint64_t>(k_rate * (k_seconds - 1.0));
  std::uint64_t pos = 0;
  for (auto _ : state) {
    for (std::size_t b = 0; b < static_cast<std::size_t>(k_rate) / k_block; ++b) {
      graph::render_block(*plan, pos, true, *scratch, {}, left, right);
      pos = (pos + k_block) % end;
    }
    benchmark::DoNotOptimize(left.data());
  }
  f.engine->shared().output_open.store(false, std::memory_order_release);
}

// Arguments: tracks, then 0 in process or 1 over the control port.
void edits(benchmark::internal::Benchmark* b) {
  b->ArgNames({"tracks", "port"});
  for (int port : {0, 1}) {
    for (int tracks : {10, 200, 1000}) b->Args({tracks, port});
  }
  b->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_FxSet)->Apply(edits);
BENCHMARK(BM_TrackSet)->Apply(edits);
BENCHMARK(BM_AutomationSet)->Apply(edits);
BENCHMARK(BM_MidiNotesSet)->Apply(edits);
BENCHMARK(BM_FxAdd)
    ->ArgName("tracks")
    ->Arg(1000)
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Render)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
