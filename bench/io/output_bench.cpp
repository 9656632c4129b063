// The output callback's cost per 64-frame device buffer for a 64-track project: stereo audio
// tracks each with a Utility and a send to one of four buses, playing. Reports the median and
// the 99.9th percentile of single callbacks against the buffer's duration at 48 kHz
// (1.333 ms; the goal is a 99.9th percentile under a quarter of it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/support/mix_project.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io/output_state.h"

namespace {

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 20.0;
constexpr std::size_t k_frames = 64;

void BM_OutputCallback64(benchmark::State& st) {
  auto engine = bench::mix_project(static_cast<int>(st.range(0)), k_rate, k_seconds);
  io::Shared& sh = engine->shared();
  auto out = io::OutputState::create(engine->shared_ptr(), 2);
  std::vector<float> buf(k_frames * 2);
  sh.playing = true;
  const auto loop_end = static_cast<std::uint64_t>(k_rate * (k_seconds - 1.0));
  std::vector<double> times;
  times.reserve(1 << 20);
  for (auto _ : st) {
    if (sh.position.load() > loop_end) sh.seek = 0;
    const auto t0 = std::chrono::steady_clock::now();
    out->fill(buf.data(), buf.size());
    const auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    benchmark::DoNotOptimize(buf.data());
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
  };
  const double budget_us = 1e6 * k_frames / k_rate;
  st.counters["median_us"] = at(0.5);
  st.counters["p999_us"] = at(0.999);
  st.counters["p999_of_block"] = at(0.999) / budget_us;
}
BENCHMARK(BM_OutputCallback64)->Arg(64)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
