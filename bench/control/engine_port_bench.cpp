// Round trips through the control port to the real engine with a 200-track project open:
// POST /cmd project_get (the whole project as JSON, under the engine lock) and GET /meters
// (no engine lock). One keep-alive client on the loopback address; reports the median and the
// 99th percentile of single round trips besides the mean, and the command alone in process,
// answering a value (as in-process callers get it) and text (as the port sends it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/support/http_round_trips.h"
#include "bench/support/served_engine.h"
#include "engine/engine/engine.h"
#include "engine/library/host.h"
#include "engine/library/project_io.h"
#include "engine/library_engine/engine_host.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"

namespace {

constexpr int k_tracks = 200;

// Instrument tracks, each with a synth, a utility insert and an 8-bar clip of 32 notes.
model::Project big_project() {
  model::Project p = model::Project::new_("Bench", 48000.0);
  for (int t = 0; t < k_tracks; ++t) {
    model::Track track =
        model::Track::new_(model::TrackKind::instrument, "Track " + std::to_string(t + 1), p.tracks.size());
    model::Plugin synth;
    synth.id = model::new_id("fx");
    synth.type = "synth";
    synth.name = "Basic Synth";
    track.instrument = synth;
    model::Plugin utility;
    utility.id = model::new_id("fx");
    utility.type = "utility";
    utility.name = "Utility";
    utility.params = {{"gain_db", -3.0}};
    track.chain.push_back(utility);
    std::vector<model::Note> notes;
    for (int n = 0; n < 32; ++n)
      notes.push_back({static_cast<std::uint8_t>(48 + (n * 5 + t) % 24), 96, n * 0.5, 0.4, {}});
    track.clips.push_back(model::Clip::midi("Part", std::move(notes), 0.0, 16.0));
    p.tracks.push_back(std::move(track));
  }
  return p;
}

struct Port : bench::ServedEngine {
  Port()
      : ServedEngine("tembrix-port-bench", 48000, [](engine::Engine& e) {
          library::install_project(*library::host_of(e), big_project());
        }) {}
};

Port& port() {
  static Port p;
  return p;
}

void round_trips(benchmark::State& state, bool command) {
  Port& p = port();
  bench::time_round_trips(
      state, p.server->port(), p.auth, command ? "/cmd" : "/meters",
      command ? std::optional<std::string>(R"({"name":"project_get","args":{}})") : std::nullopt);
}

void BM_ProjectGet200Tracks(benchmark::State& state) { round_trips(state, true); }

// The command alone, without the port, and the size of its answer as served.
void BM_ProjectGet200TracksInProcess(benchmark::State& state) {
  Port& p = port();
  std::size_t bytes = 0;
  for (auto _ : state) {
    commands::CmdResult result = p.engine->command("project_get", nlohmann::json::object());
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    bytes = result->dump().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
// The command as the port runs it: the answer written as text.
void BM_ProjectGet200TracksTextInProcess(benchmark::State& state) {
  Port& p = port();
  std::size_t bytes = 0;
  for (auto _ : state) {
    util::Result<std::string> result = p.engine->command_text("project_get", nlohmann::json::object());
    if (!result) {
      state.SkipWithError(result.error().c_str());
      break;
    }
    bytes = result->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}
void BM_Meters200Tracks(benchmark::State& state) { round_trips(state, false); }

BENCHMARK(BM_ProjectGet200Tracks)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ProjectGet200TracksInProcess)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ProjectGet200TracksTextInProcess)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Meters200Tracks)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
