// Round trips through the control port on the loopback address: a fast command (POST /cmd)
// and the meters (GET /meters), one keep-alive client. Reports the median and the 99th
// percentile of single round trips besides the mean.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// One port for the whole program, its token in a folder of its own.
struct Port {
  Port() {
    std::string templ = (std::filesystem::temp_directory_path() / "tembrix-control-bench-XXXXXX").string();
    folder = mkdtemp(templ.data());
    setenv("TEMBRIX_SETTINGS_DIR", folder.c_str(), 1);
    auto started = control::serve_with(std::make_shared<FastEngine>(), 0, {});
    if (!started.ok()) abort();
    server = std::move(started.value());
    std::ifstream in(control::token_path());
    std::ostringstream text;
    text << in.rdbuf();
    auth = "Authorization: Bearer " + text.str();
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
  CURL* curl = curl_easy_init();
  const std::string base = "http://127.0.0.1:" + std::to_string(p.server->port());
  const std::string url = base + (command ? "/cmd" : "/meters");
  const std::string body = R"({"name":"transport_seek","args":{"time":1.5}})";
  curl_slist* headers = curl_slist_append(nullptr, p.auth.c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
  if (command) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  std::vector<double> micros;
  micros.reserve(100000);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (curl_easy_perform(curl) != CURLE_OK) {
      state.SkipWithError("request failed");
      break;
    }
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

void BM_PostCmd(benchmark::State& state) { round_trips(state, true); }
void BM_GetMeters(benchmark::State& state) { round_trips(state, false); }

BENCHMARK(BM_PostCmd)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_GetMeters)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
