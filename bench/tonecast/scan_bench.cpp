// The song scan and the learner at their working sizes: a whole-song scan of a rendered
// four-minute stereo song, and one training step of the default network on the default batch
// (8 segments of 16384 samples). Run pinned to four cores (taskset -c 10-13): the workers
// follow the cores the process may use. The CPU column is the whole process's time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include "engine/dsp/tonecast/learned.h"
#include "engine/tonecast/scan/dist.h"
#include "engine/tonecast/scan/learn.h"
#include "engine/tonecast/scan/song.h"
#include "engine/tonecast/scan/train.h"
#include "tests/engine/tonecast/scan/song_fixture.h"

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
// distribution loss against the target's statistics, the pulls on the cabinet and on the
// network's output). The time is that of one step, taken between the first and the last of
// a short run so that setting the run up is not counted.
void learner_step(benchmark::State& state, bool pair) {
  scan_fixture::Plan p;
  p.seconds = 20;
  p.guitar_from = 0;
  p.guitar_to = 20;
  p.bass = p.drums = false;
  namespace tn = tonecast::neural;
  tn::train::Clip clip;
  clip.di = scan_fixture::render(p).guitar;
  clip.rig = clip.di;
  for (float& v : clip.rig) v = std::tanh(3 * v);
  clip.target = clip.rig;
  clip.gain = 1e-6f;
  clip.stat = !pair;
  // A cabinet-like response: every one of the 1024 taps in use, decaying.
  std::vector<float> cab(1024);
  for (std::size_t i = 0; i < cab.size(); ++i)
    cab[i] = std::exp(-float(i) / 120.0f) * ((i * 7919) % 13 < 6 ? 0.2f : -0.15f);
  const auto opt = tn::learn::Options::with_steps(1);
  tn::train::Losses losses;
  for (std::size_t n : {512, 1024, 4096}) losses.band.resolutions.emplace_back(n, n / 2, false, 48000.0f);
  if (pair) {
    losses.w_band = 1.0f;
  } else {
    tn::loss::DistLoss d;
    for (std::size_t n : {1024, 4096}) d.resolutions.emplace_back(n, n / 2, false, 48000.0f);
    losses.stats = d.stats(clip.target, std::nullopt);
    losses.dist = std::move(d);
    losses.w_dist = opt.w_dist;
    losses.w_cab = opt.w_cab;
    losses.w_resid = opt.w_resid;
  }
  const std::vector<tn::train::Clip> clips{clip};
  tn::train::Config cfg;
  cfg.steps = 11;
  cfg.seg_len = opt.seg_len;
  cfg.batch = opt.batch;
  std::atomic<bool> cancel{false};
  for (auto _ : state) {
    auto model = tn::Model::start(opt.arch, cab, 1);
    double first = 0, last = 0;
    tn::train::train(
        model, clips, losses, cfg,
        [&](const tn::Model&, const tn::train::Progress& pr) { (pr.step == 1 ? first : last) = pr.seconds; },
        cancel);
    state.SetIterationTime((last - first) / double(cfg.steps - 1));
  }
  state.SetLabel("limit 50 ms");
}
BENCHMARK_CAPTURE(learner_step, statistics, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
BENCHMARK_CAPTURE(learner_step, pair, true)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace
