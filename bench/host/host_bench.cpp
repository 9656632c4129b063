// Hosted plugin audio: the round trip of a 64-frame stereo block through an isolated gain
// plugin (program → helper → program) beside the same plugin in this process, and 32
// isolated gain plugins at 64 frames as a share of the block's duration.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <variant>
#include <vector>

#include "bench/support/percentiles.h"
#include "host/isolate/client.h"
#include "host/plugin.h"
#include "host/scan/scan_one.h"
#include "native/ah.h"

namespace {

namespace client = host::isolate::client;
using Clock = std::chrono::steady_clock;

constexpr std::size_t k_frames = 64;
constexpr double k_rate = 48000;
constexpr std::int64_t k_deadline_ns = 1'000'000'000;  // never late here: lateness is not measured

std::string gain_uid() {
  host::scan::FileRef f;
  f.format = "VST3";
  f.id = TEMBRIX_TEST_VST3_DIR "/tembrix-test-gain.vst3";
  const auto o = host::scan::scan_here(f);
  return o.plugins.empty() ? std::string() : o.plugins.front().uid;
}

std::shared_ptr<client::RemotePlugin> isolated_gain(const std::string& uid) {
  auto loaded =
      client::RemotePlugin::load_guarded(uid, k_frames, nullptr, std::chrono::seconds(30), k_rate, false);
  auto* p = std::get_if<std::shared_ptr<client::RemotePlugin>>(&loaded);
  return p != nullptr ? *p : nullptr;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void BM_RoundTrip64(benchmark::State& state) {
  const std::string uid = gain_uid();
  auto local = host::Plugin::load(uid, k_frames, k_rate);
  auto remote = isolated_gain(uid);
  if (!local || !remote) {
    state.SkipWithError("the gain test plugin did not load");
    return;
  }
  std::vector<float> l(k_frames, 0.25f), r(k_frames, 0.25f);
  float* ch[2] = {l.data(), r.data()};
  AhTransport t{};
  std::vector<double> iso, inproc;
  iso.reserve(1 << 20);
  inproc.reserve(1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    remote->process(l, r, {}, t, k_deadline_ns);
    auto t1 = Clock::now();
    ah_plugin_process((*local)->handle(), ch, 2, static_cast<int>(k_frames), nullptr, 0, &t);
    auto t2 = Clock::now();
    iso.push_back(micros(t1 - t0));
    inproc.push_back(micros(t2 - t1));
  }
  std::sort(iso.begin(), iso.end());
  std::sort(inproc.begin(), inproc.end());
  state.counters["iso_p50_us"] = bench::quantile(iso, 0.5);
  state.counters["iso_p99_us"] = bench::quantile(iso, 0.99);
  state.counters["iso_p999_us"] = bench::quantile(iso, 0.999);
  state.counters["inproc_p50_us"] = bench::quantile(inproc, 0.5);
  state.counters["inproc_p99_us"] = bench::quantile(inproc, 0.99);
  state.counters["inproc_p999_us"] = bench::quantile(inproc, 0.999);
  state.counters["missed"] = static_cast<double>(remote->missed());
}
BENCHMARK(BM_RoundTrip64)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// 32 tracks, each with its own isolated gain plugin, rendered one after another as the
// audio thread does: the share of a 64-frame block (1333 µs at 48 kHz) they take.
void BM_Isolated32Share(benchmark::State& state) {
  const std::string uid = gain_uid();
  std::vector<std::shared_ptr<client::RemotePlugin>> plugins;
  for (int i = 0; i < 32; ++i) {
    auto p = isolated_gain(uid);
    if (!p) {
      state.SkipWithError("an isolated gain plugin did not load");
      return;
    }
    plugins.push_back(std::move(p));
  }
  std::vector<std::vector<float>> left(32, std::vector<float>(k_frames, 0.1f)), right = left;
  AhTransport t{};
  const double block_us = 1e6 * static_cast<double>(k_frames) / k_rate;
  std::vector<double> share;
  share.reserve(1 << 16);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (std::size_t i = 0; i < plugins.size(); ++i)
      plugins[i]->process(left[i], right[i], {}, t, k_deadline_ns);
    share.push_back(100.0 * micros(Clock::now() - t0) / block_us);
  }
  std::sort(share.begin(), share.end());
  state.counters["share_p50_pct"] = bench::quantile(share, 0.5);
  state.counters["share_p99_pct"] = bench::quantile(share, 0.99);
  state.counters["share_p999_pct"] = bench::quantile(share, 0.999);
}
BENCHMARK(BM_Isolated32Share)->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The benchmark's main thread is the plugin host's main thread.
  ::setenv("TEMBRIX_PLUGIN_HELPER", TEMBRIX_HELPER_EXE, 1);
  ::setenv("TEMBRIX_HELPER_SNAPSHOT_MS", "0", 1);
  if (ah_init(0) != 0) return 3;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
