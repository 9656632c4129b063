// Chord detection of a 3-minute mono mix at 48 kHz (the target is at most 2 s a mix): a bass
// and triad progression changing every half bar at 120 beats per minute, over a little noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "engine/chords/chords.h"

namespace {

constexpr double k_rate = 48000;
constexpr double k_seconds = 180;

const std::vector<float>& mix() {
  static const std::vector<float> x = [] {
    const auto n = static_cast<std::size_t>(k_rate * k_seconds);
    std::vector<float> out(n, 0.0f);
    const int chords[4][4] = {{36, 60, 64, 67}, {45, 57, 60, 64}, {41, 60, 65, 69}, {43, 59, 62, 67}};
    const auto slot = static_cast<std::size_t>(k_rate);  // two beats at 120 BPM
    for (std::size_t i = 0; i < n; ++i) {
      const int* notes = chords[(i / slot) % 4];
      double v = 0.0;
      for (int k = 0; k < 4; ++k) {
        const double f = 440.0 * std::pow(2.0, (notes[k] - 69) / 12.0);
        v += 0.08 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / k_rate);
      }
      out[i] = static_cast<float>(v);
    }
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (float& s : out) s += noise(rng);
    return out;
  }();
  return x;
}

void ChordDetection(benchmark::State& state) {
  const std::vector<float>& x = mix();
  for (auto _ : state) benchmark::DoNotOptimize(chords::detect(x, static_cast<float>(k_rate), 120.0, 2.0));
  state.counters["x_realtime"] =
      benchmark::Counter(k_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ChordDetection)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
