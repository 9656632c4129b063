// Recording a usage event on the interface thread: the caller only passes the event to the
// worker, whatever the worker is doing (writing the queue, or a send stuck on the network).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/analytics/client.h"

namespace {

namespace ta = analytics;

// A post that takes 50 ms, as a slow network would.
class SlowTransport : public ta::Transport {
 public:
  util::Status post(const std::string&, const std::string&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return {};
  }
};

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "analytics-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

void track(benchmark::State& state, bool sending) {
  Folder folder;
  ta::Options o;
  o.dir = folder.path / "analytics";
  o.endpoint = "http://127.0.0.1:9/batch/";
  o.app_version = "0.9.22";
  o.flush_after = std::chrono::milliseconds(20);
  ta::Client client(o, std::make_shared<SlowTransport>());
  client.hold_sending(!sending);
  client.start("bench-id");
  for (auto _ : state) client.track(ta::events::ErrorShown{"export"});
  client.stop_and_forget();
}

void BM_TrackWhileQueueing(benchmark::State& state) { track(state, false); }
void BM_TrackWhileSending(benchmark::State& state) { track(state, true); }

BENCHMARK(BM_TrackWhileQueueing)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrackWhileSending)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
