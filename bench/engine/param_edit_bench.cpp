// A 64-track mix rendered block by block as the audio side renders it, without edits and
// with a parameter edit landing every block: each block plays the next of `plans` plans,
// each published by an edit of one track's Utility, so every block takes a new plan that
// hands devices new parameters. With 1 plan nothing changes; with a few the plans stay in
// the cache as a plan just built by the engine thread would; with 512 every block reads a
// plan from memory. Compare the times of one run.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/mix_project.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/graph/render.h"
#include "engine/graph/scratch.h"

namespace {

constexpr double k_edit_rate = 48000.0;
constexpr double k_edit_seconds = 10.0;
constexpr std::size_t k_block = 256;
constexpr std::size_t k_blocks = 512;

void BM_LiveRender64(benchmark::State& st) {
  const auto count = static_cast<std::size_t>(st.range(0));
  auto engine = bench::mix_project(64, k_edit_rate, k_edit_seconds);
  // As while a stream is open: the render side hands the parameters over.
  engine->shared().output_open.store(true, std::memory_order_release);
  std::vector<graph::PlanPtr> plans;
  {
    auto state = engine->lock_state();
    std::vector<model::Plugin*> utilities;
    for (model::Track& t : state->project.tracks) {
      if (!t.chain.empty()) utilities.push_back(&t.chain.front());
    }
    for (std::size_t b = 0; b < count; ++b) {
      if (count > 1) {
        utilities[b % utilities.size()]->params["gain_db"] = -4.0 - static_cast<double>(b % 13);
        engine::sync_graph(*state, engine->shared());
      }
      plans.push_back(engine->shared().plan.published());
    }
  }
  auto scratch = graph::Scratch::create();
  std::vector<float> left(k_block), right(k_block);
  const auto end = static_cast<std::uint64_t>(k_edit_rate * (k_edit_seconds - 1.0));
  std::uint64_t pos = 0;
  for (auto _ : st) {
    for (std::size_t b = 0; b < k_blocks; ++b) {
      graph::render_block(*plans[b % plans.size()], pos, true, *scratch, {}, left, right);
      pos = (pos + k_block) % end;
    }
    benchmark::DoNotOptimize(left.data());
  }
  st.counters["x_realtime"] = benchmark::Counter(static_cast<double>(k_block * k_blocks) / k_edit_rate,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LiveRender64)->ArgName("plans")->Arg(1)->Arg(4)->Arg(512)->Unit(benchmark::kMillisecond);

}  // namespace
