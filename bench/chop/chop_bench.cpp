// Chop at work: a 48-cut Chop with 16 voices sounding and every stage of its sound chain on
// (filter with wobble, drive, crush, squash, compressor, delay, reverb), at 48 kHz in 64-frame
// blocks (x_realtime is how many times faster than real time one core renders it); and
// cutting a three-minute sung vocal into cuts by its notes. The material is synthesised into a
// scratch folder once per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/chop/chop.h"
#include "engine/dsp/tap/fx_tap.h"
#include "engine/media/wav_writer.h"
#include "engine/model/chop_state.h"
#include "engine/process/chop_cut.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr double k_rate = 48000;

// A sung line: notes of 0.3 to 0.6 s with a breath between, vibrato and a few harmonics.
std::vector<float> vocal(double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * k_rate), 0.0f);
  const int line[] = {57, 60, 62, 64, 62, 60, 67, 65, 64, 60};
  double at = 0.1;
  for (int k = 0; at + 0.7 < seconds; ++k) {
    const double len = 0.3 + 0.1 * (k % 4);
    const double hz = 440.0 * std::exp2((line[k % 10] - 69) / 12.0);
    const auto a = static_cast<std::size_t>(at * k_rate);
    double phase = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(len * k_rate); ++i) {
      const double t = static_cast<double>(i) / k_rate;
      phase += 2 * std::numbers::pi * hz * (1 + 0.003 * std::sin(2 * std::numbers::pi * 5.5 * t)) / k_rate;
      const double env = std::min({1.0, t / 0.01, (len - t) / 0.03});
      x[a + i] = static_cast<float>(
          0.3 * env * (std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase)));
    }
    at += len + 0.12;
  }
  return x;
}

const std::string& source_file() {
  static test_support::TempDir dir("chop-bench");
  static const std::string path = [] {
    const std::vector<float> x = vocal(12.5);
    const std::span<const float> ch[] = {x, x};
    const std::string p = (dir.path() / "vocal.wav").string();
    (void)media::write_wav(p, ch, 24, k_rate);
    return p;
  }();
  return path;
}

void BM_ChopSixteenVoicesFullChain(benchmark::State& state) {
  dsp::chop::State s;
  s.source = source_file();
  for (int k = 0; k < 48; ++k)
    s.slices.push_back({0.25 * k, 0.25 * k + 0.25, 60.0f + static_cast<float>(k % 12)});
  dsp::chop::engine::Chop chop;
  chop.prepare(static_cast<float>(k_rate), 64);
  chop.set_offline(true);
  chop.set_state(dsp::chop::State::encode(s));
  // inner 0 leaves the four inner devices out: the Chop's own voices and stages alone.
  const double inner = state.range(0) != 0 ? 1.0 : 0.0;
  chop.set_params({{"keymap", 1},
                   {"play", 2},
                   {"release_ms", 3000},
                   {"glide_ms", 30},
                   {"filter", 1},
                   {"wobble", 0.5},
                   {"drive", 0.4},
                   {"crush", 0.3},
                   {"stutter", 3},
                   {"width", 0.6},
                   {"squash", 0.5 * inner},
                   {"comp", 0.5 * inner},
                   {"delay", 0.4 * inner},
                   {"reverb", 0.4 * inner}});
  chop.set_offline(false);
  std::vector<float> l(64), r(64);
  std::vector<dsp::MidiEvent> on;
  for (int k = 0; k < 16; ++k) on.push_back({0, {0x90, static_cast<std::uint8_t>(36 + k * 3), 100}, 3});
  dsp::BlockCtx ctx;
  ctx.playing = true;
  ctx.events = on;
  chop.process(l, r, ctx);
  ctx.events = {};
  std::uint64_t block = 0;
  for (auto _ : state) {
    ctx.position = block * 64;
    chop.process(l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    ++block;
  }
  state.counters["voices"] = chop.tap()->bin(2);
  state.counters["x_realtime"] =
      benchmark::Counter(64.0 / k_rate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChopSixteenVoicesFullChain)->ArgNames({"inner"})->Arg(1)->Arg(0);

void BM_CutThreeMinuteVocal(benchmark::State& state) {
  const std::vector<float> x = vocal(180);
  std::size_t cuts = 0;
  for (auto _ : state) {
    const auto slices = dsp::chop::slice_audio(x, dsp::chop::Notes{}, 48, static_cast<float>(k_rate));
    cuts = slices.size();
    benchmark::DoNotOptimize(slices.data());
  }
  state.counters["cuts"] = static_cast<double>(cuts);
}
BENCHMARK(BM_CutThreeMinuteVocal)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
