// The per-frame costs of cut finding and of the player's picture path, without decoding.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "video/lib/convert.h"
#include "video/lib/cuts.h"
#include "video/lib/frame.h"
#include "video/video_cmd/video_cuts.h"

namespace {

std::vector<uint8_t> noise(size_t bytes) {
  std::mt19937 random(1);
  std::vector<uint8_t> out(bytes);
  for (auto& byte : out) byte = static_cast<uint8_t>(random());
  return out;
}

// A 1920 x 1080 picture reduced to the given longest side (the player asks 1280, cut finding 96).
void BM_ConvertBgra1080(benchmark::State& state) {
  const auto bytes = noise(1920 * 1080 * 4);
  const auto longest = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    auto frame = tembrix_video::convert_bgra(bytes, 1920, 1080, 1920 * 4, longest, 0);
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_ConvertBgra1080)->Arg(1280)->Arg(192)->Arg(96);

void BM_FrameDifference96(benchmark::State& state) {
  tembrix_video::Frame a{noise(96 * 54 * 4), 96, 54, 0.0};
  tembrix_video::Frame b{noise(96 * 54 * 4), 96, 54, 0.04};
  std::swap(b.pixels[0], b.pixels[1]);
  for (auto _ : state) benchmark::DoNotOptimize(video_cmd::frame_difference(a, b));
}
BENCHMARK(BM_FrameDifference96);

// One hour at 25 fps with motion everywhere, so that many frames gather their neighbours.
void BM_CutsOneHour(benchmark::State& state) {
  std::mt19937 random(2);
  std::uniform_real_distribution<double> difference(0.0, 0.6);
  std::vector<std::pair<double, double>> pairs;
  for (int i = 1; i <= 25 * 3600; ++i) pairs.emplace_back(i / 25.0, difference(random));
  for (auto _ : state) benchmark::DoNotOptimize(tembrix_video::cuts_from_differences(pairs, 25.0, 0.5));
}
BENCHMARK(BM_CutsOneHour)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
