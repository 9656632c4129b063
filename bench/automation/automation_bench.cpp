// The cost of automation on the render path: a 200-track mix rendered in 64-frame blocks
// with 1,000 lanes of 500 points each (volume, pan, mute, send level and a Utility
// parameter on every track) beside the same mix without lanes, in the same run; and the
// time of one automation_set of 500 points through the command entry.

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/support/mix_project.h"
#include "bench/support/percentiles.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"
#include "tests/support/commands_engine.h"

namespace {

constexpr double k_rate = 48000.0;
constexpr double k_seconds = 10.0;
constexpr int k_tracks = 200;
constexpr std::size_t k_points = 500;
constexpr std::size_t k_block = 64;

// Lanes that move all the time: every point a new value, four of five segments ramps (two
// of three of those bent). With `hold_for` > 1 the points come in runs of that many sharing a
// value, so the lane holds still between short ramps, as a musician's lanes mostly do.
std::vector<automation::Point> wiggle(double lo, double hi, unsigned seed, std::size_t hold_for = 1) {
  std::vector<automation::Point> pts;
  for (std::size_t i = 0; i < k_points; ++i) {
    const double s = 0.5 + 0.5 * std::sin(static_cast<double>(i / hold_for * (seed + 3)) * 0.37);
    pts.push_back({k_seconds * static_cast<double>(i) / k_points, lo + (hi - lo) * s,
                   i % 5 == 0 ? automation::Curve::hold : automation::Curve::linear, (i % 3) * 0.2 - 0.2});
  }
  return pts;
}

// How the lanes of a run move.
enum class Lanes { none, moving, mostly_held };

// The shared mix, with five lanes per track unless `lanes` is none. Mostly held: runs of ten
// points share a value, so each lane holds for 180 ms and ramps over the next 20 ms (about a
// tenth of the lanes move in any block).
std::shared_ptr<engine::Engine> project(Lanes lanes) {
  auto engine = bench::mix_project(k_tracks, k_rate, k_seconds);
  if (lanes == Lanes::none) return engine;
  const std::size_t hold_for = lanes == Lanes::mostly_held ? 10 : 1;
  auto state = engine->lock_state();
  unsigned seed = 0;
  for (auto& t : state->project.tracks) {
    if (t.kind != model::TrackKind::audio) continue;
    auto lane = [&](std::string key, double lo, double hi) {
      automation::Lane l;
      l.param = std::move(key);
      l.points = wiggle(lo, hi, ++seed, hold_for);
      t.automation.lanes.push_back(std::move(l));
    };
    lane("volume", -20, 0);
    lane("pan", -1, 1);
    lane("mute", 0, 0.4);
    lane("send:" + t.sends.front().bus, -30, -6);
    lane("fx:" + t.chain.front().id + ":gain_db", -6, 6);
  }
  engine::sync_graph(*state, engine->shared());
  return engine;
}

void render(const graph::Plan& plan, graph::Scratch& scratch, std::vector<float>& l, std::vector<float>& r,
            std::uint64_t& pos) {
  graph::BlockIn in;
  in.offline = true;
  graph::render_block(plan, pos, true, scratch, in, std::span<float>(l.data(), k_block),
                      std::span<float>(r.data(), k_block));
  pos = (pos + k_block) % static_cast<std::uint64_t>(k_rate * k_seconds);
}

// One 64-frame block of the whole mix, without lanes (0), with lanes that always move (1) and
// with lanes that mostly hold (2); "block_share" is the render time as a share of the block's
// own duration, "lanes_extra" (in the runs with lanes) what the lanes add over the plain mix
// measured in the same run.
void BM_Block(benchmark::State& st) {
  static auto plain = project(Lanes::none);
  static auto moving = project(Lanes::moving);
  static auto held = project(Lanes::mostly_held);
  const bool with_lanes = st.range(0) != 0;
  const auto& laned = st.range(0) == 2 ? held : moving;
  const graph::PlanPtr plan = (with_lanes ? laned : plain)->shared().plan.published();
  const graph::PlanPtr other = (with_lanes ? plain : laned)->shared().plan.published();
  auto scratch = graph::Scratch::create();
  std::vector<float> l(k_block), r(k_block);
  std::uint64_t pos = 0;
  std::uint64_t other_pos = 0;
  double mine = 0;
  double theirs = 0;
  std::size_t blocks = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    render(*plan, *scratch, l, r, pos);
    auto t1 = std::chrono::steady_clock::now();
    st.PauseTiming();
    render(*other, *scratch, l, r, other_pos);
    auto t2 = std::chrono::steady_clock::now();
    st.ResumeTiming();
    mine += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    ++blocks;
    benchmark::DoNotOptimize(l.data());
  }
  const double block_seconds = k_block / k_rate;
  st.counters["block_share"] = mine / static_cast<double>(blocks) / block_seconds;
  if (with_lanes) st.counters["lanes_extra"] = mine / theirs - 1.0;
}
BENCHMARK(BM_Block)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// automation_set of 500 points on a track volume lane, timed call by call.
void BM_Set500(benchmark::State& st) {
  auto engine = test_support::commands_engine(k_rate);
  if (!engine->command("track_add", {{"kind", "audio"}, {"name", "A"}})) {
    st.SkipWithError("track_add failed");
    return;
  }
  // Two lanes in turn, so that every call changes the project (and compiles a plan).
  std::array<nlohmann::json, 2> args;
  for (std::size_t k = 0; k < 2; ++k) {
    nlohmann::json points = nlohmann::json::array();
    for (std::size_t i = 0; i < k_points; ++i) {
      points.push_back(
          {{"time", static_cast<double>(i) * 0.02}, {"value", -static_cast<double>((i + k) % 40)}});
    }
    args[k] = {{"target", "A"}, {"mode", "all"}, {"points", points}};
  }
  std::vector<double> ms;
  std::size_t call = 0;
  for (auto _ : st) {
    auto t0 = std::chrono::steady_clock::now();
    auto r = engine->command("automation_set", args[call++ % 2]);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(r);
  }
  bench::report_percentiles(st, ms, "median_ms", "p99_ms");
}
BENCHMARK(BM_Set500)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
