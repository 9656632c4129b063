// The capture benchmark: synthetic parts through the reference rigs (clean, crunch, high gain,
// bass), captured with their DI and blind (from the recording alone); the counters are the
// match scores 0-100, the figure of how well a capture recovers a rig it did not see. And the
// time of a whole capture of a 30 s DI/recording pair with the quick learning: run it on four
// cores (taskset -c 10-13); its goal is 60 s.
#include <benchmark/benchmark.h>

#include <atomic>

#include "engine/dsp/tonecast/render.h"
#include "engine/tonecast/capture/bench.h"
#include "engine/tonecast/capture/fit.h"
#include "engine/tonecast/capture/job.h"

namespace {

namespace tcb = tonecast::bench;
namespace job = tonecast::job;

job::Request capture_request(int model, double seconds, bool with_di, tonecast::neural::learn::Learn learn) {
  const int style = model == 3 ? 3 : model;
  const std::vector<float> di = tcb::performance(style, std::uint32_t(11 + model), 48000, seconds);
  job::Request r;
  r.left = r.right = tcb::TrueRig::process_raw(model, di, 48000);
  if (with_di) r.di = di;
  r.name = "bench";
  r.instrument = model == 3 ? tonecast::Instrument::bass : tonecast::Instrument::guitar;
  r.isolate = tonecast::isolate::Option::None;
  r.learn = learn;
  return r;
}

void BM_CaptureMatch(benchmark::State& state) {
  const int model = int(state.range(0));
  const bool with_di = state.range(1) != 0;
  double score = 0;
  for (auto _ : state) {
    std::atomic<bool> cancel{false};
    auto o = job::capture_full(capture_request(model, 10, with_di, tonecast::neural::learn::Learn::off), {},
                               {}, cancel);
    if (!o) {
      state.SkipWithError(o.error().c_str());
      return;
    }
    score = o->rig.report->score;
  }
  state.counters["score"] = score;
}
BENCHMARK(BM_CaptureMatch)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->ArgNames({"rig", "di"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

void BM_FullCapture30s(benchmark::State& state) {
  double score = 0, learned = 0, learn_s = 0, steps = 0;
  for (auto _ : state) {
    std::atomic<bool> cancel{false};
    auto o = job::capture_full(capture_request(1, 30, true, tonecast::neural::learn::Learn::quick), {}, {},
                               cancel);
    if (!o) {
      state.SkipWithError(o.error().c_str());
      return;
    }
    score = o->rig.report->score;
    learned = o->rig.report->engine == "learned" ? 1 : 0;
    learn_s = o->rig.report->learn_seconds;
    steps = double(o->rig.report->learn_steps);
  }
  state.counters["score"] = score;
  state.counters["learned"] = learned;
  state.counters["learn_s"] = learn_s;
  state.counters["steps"] = steps;
}
BENCHMARK(BM_FullCapture30s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// One of the fit's renders: the 30 s DI of the full capture through a candidate's gain stages
// (argument: the voicing, 0 clean, 1 crunch, 2 high gain); "x_realtime" is seconds of audio a
// second on one core.
void BM_FitRender30s(benchmark::State& state) {
  static const std::vector<float> di = tcb::performance(1, 12, 48000, 30);
  const std::string_view voicing[] = {"clean", "crunch", "high_gain"};
  const tonecast::Rig rig = tonecast::fit::cand_rig(
      tonecast::Instrument::guitar, tonecast::fit::Cand{voicing[state.range(0)], 26, 90, 3, 0.3f, 0});
  for (auto _ : state) benchmark::DoNotOptimize(tonecast::rig::render_pre(rig, di, 48000).data());
  state.counters["x_realtime"] =
      benchmark::Counter(30.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FitRender30s)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
