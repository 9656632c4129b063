// Offline render speed (seconds of audio per second of CPU time on the one rendering core) of projects of
// stereo audio tracks, each with a Utility and a send to one of four buses; and the time to compile and
// publish the plan of the largest one.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/offline.h"

namespace {

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 10.0;
constexpr int k_sources = 8;

graph::AudioPtr noise_source(unsigned seed) {
  auto a = std::make_shared<graph::AudioSource>();
  const std::size_t frames = static_cast<std::size_t>(k_rate * k_seconds);
  a->channels.assign(2, std::vector<float>(frames));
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
    c.start = 0.0;
    c.length = k_seconds;
    c.fade_in = 0.01;
    c.fade_out = 0.01;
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

void BM_OfflineRender(benchmark::State& st) {
  auto engine = make_project(static_cast<int>(st.range(0)));
  const graph::PlanPtr plan = engine->shared().plan.published();
  const auto end = static_cast<std::uint64_t>(k_rate * k_seconds);
  for (auto _ : st) {
    auto out = graph::render_offline_ctl(*plan, 0, end, 0, 0, true,
                                         [](std::span<const float>, std::span<const float>) { return true; });
    benchmark::DoNotOptimize(out.first.data());
  }
  st.counters["x_realtime"] = benchmark::Counter(k_seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_OfflineRender)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_CompileAndPublish(benchmark::State& st) {
  auto engine = make_project(256);
  auto state = engine->lock_state();
  for (auto _ : st) {
    engine::publish_plan(*state, engine->shared());
    engine->shared().plan.acquire();  // the audio side takes it, so the old one retires
  }
}
BENCHMARK(BM_CompileAndPublish)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
