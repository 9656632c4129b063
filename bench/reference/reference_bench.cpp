// Profiling a 4-minute stereo reference on one core (as x real time), and what the A/B
// monitor adds to the live render of a 64-track mix: the same 512-frame blocks rendered
// without the monitor (Arg 0) and with it playing and crossfaded to a reference (Arg 1).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bench/support/mix_project.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/audio_source.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "engine/model/project.h"
#include "engine/reference/monitor.h"
#include "engine/reference/profile.h"

namespace {

constexpr double k_rate = 48000;

// A fixed seed repeats the same samples from run to run, so timings stay comparable, and the two
// sides of a pair get different seeds so they are not identical.
std::vector<float> noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<float> d(0.0f, 0.1f);
  std::vector<float> out(n);
  for (float& x : out) x = d(gen);
  return out;
}

void BM_ProfileFourMinutes(benchmark::State& st) {
  constexpr double seconds = 240;
  // 48,000 x 240 gives 11,520,000 samples a side, generated before the loop so that the timing
  // covers the profile alone.
  const auto n = static_cast<std::size_t>(k_rate * seconds);
  const auto left = noise(n, 1), right = noise(n, 2);
  for (auto _ : st) {
    auto p = reference::profile(left, right, static_cast<float>(k_rate));
    benchmark::DoNotOptimize(p.integrated_lufs);
  }
  // This kind of counter multiplies the 240 s by the iterations and divides by the measured time:
  // a profile that takes 0.5 s shows as 480.
  st.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ProfileFourMinutes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LiveBlocks64Tracks(benchmark::State& st) {
  constexpr double seconds = 10;
  auto engine = bench::mix_project(64, k_rate, seconds);
  io::Shared& shared = engine->shared();
  if (st.range(0) == 1) {
    auto audio = std::make_shared<graph::AudioSource>();
    audio->sample_rate = k_rate;
    // Ten seconds, like the project, so the reference has audio at each position where the loop
    // below starts a block.
    audio->channels = {noise(static_cast<std::size_t>(k_rate * seconds), 3),
                       noise(static_cast<std::size_t>(k_rate * seconds), 4)};
    engine->put_audio("ast_reference", audio);
    auto state = engine->lock_state();
    reference::Reference r;
    r.id = "ref_bench1";
    r.name = "Reference";
    r.asset = "ast_reference";
    // No analysis runs here: the profile of ten silent seconds is taken and its integrated
    // loudness overwritten with -14 LUFS.
    r.analysis = reference::silent_profile(seconds);
    r.analysis->integrated_lufs = -14.0;
    state->project.references.push_back(r);
    // Works from the project and audio table as they stand, so the reference and its audio have to
    // be in both before this call.
    reference::sync_playback(state->project, k_rate, state->audio, shared.monitor);
    shared.monitor.listening.store(true);
  }
  // Fetched once and held for the whole loop, so building the plan is not part of the timing.
  const graph::PlanPtr plan = shared.plan.published();
  auto scratch = graph::Scratch::create();
  reference::MonitorRt monitor;
  std::vector<float> left(512), right(512);
  const auto end = static_cast<std::uint64_t>(k_rate * seconds);
  std::uint64_t pos = 0;
  for (auto _ : st) {
    graph::BlockIn in;
    graph::render_block(*plan, pos, true, *scratch, in, left, right);
    // The monitor works in place on the block just rendered, so it has to come second. The
    // difference between Arg 1 and Arg 0 is its cost.
    if (st.range(0) == 1)
      monitor.process(shared.monitor, static_cast<std::int64_t>(pos), true, left, right,
                      static_cast<float>(k_rate));
    benchmark::DoNotOptimize(left.data());
    // Wraps after the block that starts at 479,744, the last multiple of 512 below 480,000; one
    // pass is 938 blocks.
    pos = pos + 512 >= end ? 0 : pos + 512;
  }
}
BENCHMARK(BM_LiveBlocks64Tracks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The monitor alone on 512-frame blocks, listening and playing: its share of a block's budget
// without the noise of the render around it.
void BM_MonitorBlock(benchmark::State& st) {
  constexpr double seconds = 10;
  const auto n = static_cast<std::size_t>(k_rate * seconds);
  model::Project project = model::Project::new_("Bench", k_rate);
  // A bare audio table and project stand in for the engine, since sync_playback needs no more than
  // these and the shared monitor state.
  graph::AudioTable audio;
  auto source = std::make_shared<graph::AudioSource>();
  source->sample_rate = k_rate;
  source->channels = {noise(n, 3), noise(n, 4)};
  audio["ast_reference"] = source;
  reference::Reference r;
  r.id = "ref_bench1";
  r.asset = "ast_reference";
  r.analysis = reference::silent_profile(seconds);
  r.analysis->integrated_lufs = -14.0;
  project.references.push_back(r);
  reference::MonitorShared shared;
  reference::sync_playback(project, k_rate, audio, shared);
  // Arg 0 times the same call with listening off, which gives the idle cost to set against Arg 1.
  shared.listening.store(st.range(0) == 1);
  reference::MonitorRt monitor;
  const auto mix_l = noise(512, 5), mix_r = noise(512, 6);
  std::vector<float> left(512), right(512);
  std::int64_t pos = 0;
  for (auto _ : st) {
    // The monitor overwrites its input, so the mix is restored for each pass; otherwise it would
    // process its own output. Both copies count in the time, equally for the two arguments.
    std::copy(mix_l.begin(), mix_l.end(), left.begin());
    std::copy(mix_r.begin(), mix_r.end(), right.begin());
    monitor.process(shared, pos, true, left, right, static_cast<float>(k_rate));
    benchmark::DoNotOptimize(left.data());
    pos = pos + 512 >= static_cast<std::int64_t>(n) ? 0 : pos + 512;
  }
}
BENCHMARK(BM_MonitorBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
