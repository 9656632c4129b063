// Round trips through the control port on the loopback address: a fast command (POST /cmd)
// and the meters (GET /meters), one keep-alive client. Reports the median and the 99th
// percentile of single round trips besides the mean.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/http_round_trips.h"
#include "engine/control/backend.h"
#include "engine/control/server.h"
#include "engine/control/token.h"

namespace {

using Json = nlohmann::json;

class FastEngine : public control::Backend {
 public:
  commands::CmdResult command(std::string_view name, Json) override { return Json{{"name", name}}; }
  Json meters() override {
    Json tracks = Json::array();
    for (int i = 0; i < 16; ++i)
      tracks.push_back({{"id", "trk_" + std::to_string(i)}, {"peak_db", -12.5}, {"rms_db", -20.0}});
    return Json{{"tracks", tracks}, {"master", {{"peak_db", -3.0}}}, {"playing", true}, {"cpu", 0.2}};
  }
};

// One port for the whole program, its token in a folder of its own.
struct Port {
  Port() {
    std::string templ = (std::filesystem::temp_directory_path() / "tembrix-control-bench-XXXXXX").string();
    folder = mkdtemp(templ.data());
    setenv("TEMBRIX_SETTINGS_DIR", folder.c_str(), 1);
    auto started = control::serve_with(std::make_shared<FastEngine>(), 0);
    if (!started.ok()) abort();
    server = std::move(started.value());
    auth = bench::bearer_header(control::token_path());
  }
  ~Port() {
    server.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::unique_ptr<control::Server> server;
  std::string auth;
};

Port& port() {
  static Port p;
  return p;
}

void round_trips(benchmark::State& state, bool command) {
  Port& p = port();
  bench::time_round_trips(state, p.server->port(), p.auth, command ? "/cmd" : "/meters",
                          command
                              ? std::optional<std::string>(R"({"name":"transport_seek","args":{"time":1.5}})")
                              : std::nullopt);
}

void BM_PostCmd(benchmark::State& state) { round_trips(state, true); }
void BM_GetMeters(benchmark::State& state) { round_trips(state, false); }

BENCHMARK(BM_PostCmd)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GetMeters)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
