// The song scan and the learner at their working sizes: a whole-song scan of a rendered
// four-minute stereo song, and one training step of the default network on the default batch
// (8 segments of 16384 samples). Run pinned to four cores (taskset -c 10-13): the workers
// follow the cores the process may use. The CPU column is the whole process's time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include "engine/tonecast/scan/learn.h"
#include "engine/tonecast/scan/song.h"
#include "tests/tonecast_scan/song_fixture.h"

namespace {

void song_scan_4min(benchmark::State& state) {
  scan_fixture::Plan p;
  p.seconds = 240;
  p.guitar_from = 10;
  p.guitar_to = 200;
  p.change_at = 100;
  const auto s = scan_fixture::render(p);
  const tonecast::song::ScanInput in{s.left, s.right, s.rate, false};
  std::atomic<bool> cancel{false};
  for (auto _ : state) {
    auto r = tonecast::song::scan(
        in, [](std::string_view, float) {}, cancel);
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel("limit 20 s");
}
BENCHMARK(song_scan_4min)->Unit(benchmark::kSecond)->Iterations(2)->MeasureProcessCPUTime()->UseRealTime();

// `pair`: the band loss against a paired target; otherwise the default losses (the
// distribution loss against the target's statistics).
void learner_step(benchmark::State& state, bool pair) {
  scan_fixture::Plan p;
  p.seconds = 20;
  p.guitar_from = 0;
  p.guitar_to = 20;
  p.bass = p.drums = false;
  tonecast::neural::learn::Material mat;
  mat.di = scan_fixture::render(p).guitar;
  mat.base = mat.di;
  // A cabinet-like response: every one of the 1024 taps in use, decaying.
  mat.cab.resize(1024);
  for (std::size_t i = 0; i < mat.cab.size(); ++i)
    mat.cab[i] = std::exp(-float(i) / 120.0f) * ((i * 7919) % 13 < 6 ? 0.2f : -0.15f);
  mat.target = mat.di;
  for (float& v : mat.target) v = std::tanh(3 * v);
  mat.aligned = pair;
  auto opt = tonecast::neural::learn::Options::with_steps(1);
  if (pair) {
    opt.w_band = 1.0f;
    opt.w_dist = 0.0f;
  }
  auto model = tonecast::neural::Model::start(opt.arch, mat.cab, 1);
  tonecast::neural::train::Stepper stepper(mat, model, opt, 1e-6f, mat.di.size());
  for (auto _ : state) benchmark::DoNotOptimize(stepper.step());
  state.SetLabel("limit 50 ms");
}
BENCHMARK_CAPTURE(learner_step, statistics, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(learner_step, pair, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
