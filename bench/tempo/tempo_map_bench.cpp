// Seconds to beats and back on a map of 1,000 tempo points, half of them ramps, against a
// plain walk over the same points from the start (what a map without bisection would do).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/tempo/tempo_map.h"

namespace {

// Points lie 4 beats apart, from beat 0 to 3996. Tempos stay within 80 to 199 and neighbours
// always differ (80, 117, 154, 191, 108).
tempo::TempoMap big_map() {
  tempo::TempoTrack track;
  for (int i = 0; i < 1000; ++i) {
    track.points.push_back(tempo::TempoPoint{i * 4.0, 80.0 + (i * 37 % 120), i % 2 == 0});
  }
  return tempo::TempoMap({4, 4}, track, 120);
}

// Built on the first call; the benchmarks call it before their loops, so construction is not
// timed.
const tempo::TempoMap& map() {
  static const tempo::TempoMap m = big_map();
  return m;
}

// The same conversion by a walk over the segments from the first.
double scan_sec_to_beat(const tempo::TempoMap& m, double t) {
  const auto& segs = m.segments();
  std::size_t i = 0;
  while (i + 1 < segs.size() && segs[i + 1].sec <= t) ++i;
  const tempo::Seg& s = segs[i];
  const double d = t - s.sec;
  // Constant tempo, an endless segment or a time before the first one: a straight line, which also
  // keeps u below from being zero or not finite.
  if (!std::isfinite(s.len) || d <= 0 || std::abs(s.bpm1 - s.bpm0) <= 1e-9) return s.beat + d * s.bpm0 / 60.0;
  const double u = (s.bpm1 - s.bpm0) / s.len;
  // Tempo is linear in beats, so beats grow exponentially with time; the min stops rounding from
  // passing the segment's end.
  return s.beat + std::min(s.bpm0 * (std::exp(d * u / 60.0) - 1.0) / u, s.len);
}

double scan_beat_to_sec(const tempo::TempoMap& m, double beat) {
  const auto& segs = m.segments();
  std::size_t i = 0;
  while (i + 1 < segs.size() && segs[i + 1].beat <= beat) ++i;
  const tempo::Seg& s = segs[i];
  const double x = beat - s.beat;
  if (!std::isfinite(s.len) || x <= 0 || std::abs(s.bpm1 - s.bpm0) <= 1e-9) return s.sec + x * 60.0 / s.bpm0;
  const double u = (s.bpm1 - s.bpm0) / s.len;
  // The logarithm covers the ramp, and beats past its end go on at bpm1. From 80 to 117 over 4
  // beats, u is 9.25 and the whole ramp takes 60 / 9.25 * ln(117 / 80), about 2.47 s.
  return s.sec + (60.0 / u) * std::log((s.bpm0 + std::min(x, s.len) * u) / s.bpm0) +
         std::max(x - s.len, 0.0) * 60.0 / s.bpm1;
}

void BM_SecToBeat(benchmark::State& state) {
  const tempo::TempoMap& m = map();
  const double end = m.beat_to_sec(4000);
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.sec_to_beat(t));
    t += 0.7919;
    // Wrapping by subtraction keeps the remainder, so the next sweep asks for other times.
    if (t > end) t -= end;
  }
}
BENCHMARK(BM_SecToBeat);

void BM_BeatToSec(benchmark::State& state) {
  const tempo::TempoMap& m = map();
  double b = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.beat_to_sec(b));
    b += 1.3177;
    if (b > 4000) b -= 4000;
  }
}
BENCHMARK(BM_BeatToSec);

// Takes the same steps as BM_SecToBeat, so the two compare; a walk costs more the later the time,
// hence the sweep over the whole map.
void BM_SecToBeatLinearScan(benchmark::State& state) {
  const tempo::TempoMap& m = map();
  const double end = m.beat_to_sec(4000);
  double t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan_sec_to_beat(m, t));
    t += 0.7919;
    if (t > end) t -= end;
  }
}
BENCHMARK(BM_SecToBeatLinearScan);

void BM_BeatToSecLinearScan(benchmark::State& state) {
  const tempo::TempoMap& m = map();
  double b = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan_beat_to_sec(m, b));
    b += 1.3177;
    if (b > 4000) b -= 4000;
  }
}
BENCHMARK(BM_BeatToSecLinearScan);

}  // namespace

BENCHMARK_MAIN();
