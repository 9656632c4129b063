// The output callback's cost per 64-frame device buffer for a 64-track project: stereo audio
// tracks each with a Utility and a send to one of four buses, playing. Reports the median and
// the 99.9th percentile of single callbacks against the buffer's duration at 48 kHz
// (1.333 ms; the goal is a 99.9th percentile under a quarter of it).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io/output_state.h"

namespace {

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 20.0;
constexpr int k_sources = 8;
constexpr std::size_t k_frames = 64;

graph::AudioPtr noise_source(unsigned seed) {
  auto a = std::make_shared<graph::AudioSource>();
  a->channels.assign(2, std::vector<float>(static_cast<std::size_t>(k_rate * k_seconds)));
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& ch : a->channels) {
    for (float& v : ch) {
      x = x * 1664525u + 1013904223u;
      v = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
  }
  return a;
}

std::shared_ptr<engine::Engine> make_project(int tracks) {
  auto engine = engine::Engine::create(k_rate);
  for (int s = 0; s < k_sources; ++s) engine->put_audio("ast_" + std::to_string(s), noise_source(s));
  auto state = engine->lock_state();
  auto& project = state->project;
  for (int b = 0; b < 4; ++b) {
    model::Track bus;
    bus.id = "trk_bus" + std::to_string(b);
    bus.name = "Bus " + std::to_string(b);
    bus.kind = model::TrackKind::bus;
    project.tracks.push_back(bus);
  }
  for (int i = 0; i < tracks; ++i) {
    model::Track t;
    t.id = "trk_" + std::to_string(i);
    t.name = "Track " + std::to_string(i);
    t.kind = model::TrackKind::audio;
    t.pan = (i % 7) / 3.5 - 1.0;
    t.volume_db = -6.0;
    model::Clip c;
    c.id = "clip_" + std::to_string(i);
    c.kind = model::ClipKind::audio;
    c.asset = "ast_" + std::to_string(i % k_sources);
    c.length = k_seconds;
    t.clips.push_back(c);
    model::Plugin util;
    util.id = "fx_u" + std::to_string(i);
    util.type = "utility";
    util.name = "Utility";
    util.params["gain_db"] = -3.0;
    t.chain.push_back(util);
    t.sends.push_back(model::TrackSend{"trk_bus" + std::to_string(i % 4), -12.0});
    project.tracks.push_back(t);
  }
  engine::sync_graph(*state, engine->shared());
  return engine;
}

void BM_OutputCallback64(benchmark::State& st) {
  auto engine = make_project(static_cast<int>(st.range(0)));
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
