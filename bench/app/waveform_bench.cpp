// Painting a 10-minute stereo clip's waveform from its cached peaks: the drawn points of one
// frame at each of 100 zoom levels (the whole clip in view down to half a second across a
// 1600-point view). Goal: under 0.5 ms per clip per frame; the reported time is per frame
// (one zoom level). Run pinned, e.g. `taskset -c 7 build/bench/app/waveform_bench`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/library/peaks.h"
#include "ui/view_calc/waveform_paint.h"

namespace {

constexpr double k_seconds = 600;
constexpr double k_rate = 12000;  // the peaks hold at most 20000 bins whatever the rate
constexpr float k_view = 1600;    // points

struct Fixture {
  std::vector<float> mins, maxs;
  Fixture() {
    const auto frames = static_cast<std::size_t>(k_seconds * k_rate);
    assets::Channels ch(2, std::vector<float>(frames));
    for (std::size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / k_rate;
      const double env = 0.5 + 0.5 * std::sin(t * 0.7);
      ch[0][i] = static_cast<float>(env * std::sin(t * 2 * M_PI * 220));
      ch[1][i] = static_cast<float>(0.8 * env * std::sin(t * 2 * M_PI * 330));
    }
    // What the clip lanes ask for: about 400 bins a second, within 2000 .. 20000.
    auto p = assets::peaks(ch, static_cast<std::size_t>(std::clamp(k_seconds * 400, 2000.0, 20000.0)));
    mins = std::move(p.first);
    maxs = std::move(p.second);
  }
};

void BM_WaveformFrame(benchmark::State& state) {
  static const Fixture f;
  std::vector<app::views::Point> out;
  const double min_zoom = k_view / k_seconds;  // whole clip in view
  const double max_zoom = k_view / 0.5;
  std::size_t level = 0;
  std::size_t points = 0;
  for (auto _ : state) {
    const double zoom = min_zoom * std::pow(max_zoom / min_zoom, static_cast<double>(level % 100) / 99);
    // The view sits a third into the clip (or at its start when all of it fits).
    const float shift = static_cast<float>(std::max(0.0, zoom * k_seconds / 3 - k_view / 2));
    app::arrange::WaveformView v;
    v.rect = {-shift, 0, static_cast<float>(zoom * k_seconds) - shift, 80};
    v.visible = {0, 0, k_view, 80};
    v.duration = k_seconds;
    v.offset = 0;
    v.span = k_seconds;
    v.gain = 1;
    app::arrange::waveform_columns(v, f.mins, f.maxs, out);
    points += out.size();
    benchmark::DoNotOptimize(out.data());
    ++level;
  }
  state.counters["points_per_frame"] = static_cast<double>(points) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WaveformFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
