// Kit extraction end to end: a 60 s stereo drum loop through a splitter model of full size
// with random weights (from scripts/breaker/make_split_models.py --full), the separation,
// hit finding and kit writing, as the background job runs them. Run it on four cores
// (taskset -c 10-13); the target is 10 s. A second case times one forward pass of the network,
// whose matrix products are nearly all its work, and a third the products alone with each kernel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/content/extract/job.h"
#include "engine/content/extract/model.h"
#include "engine/content/extract/net.h"
#include "engine/wide/matmul.h"
#include "tests/engine/content/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;

const std::filesystem::path& models() {
  static test_support::TempDir dir("extract-bench");
  static const bool made = extract_test::write_models(dir.path(), "--full");
  (void)made;
  return dir.path();
}

// Argument 0 runs the network's kernels at the baseline instruction set, 1 with those chosen
// for the processor (the label names them).
void use_kernels(benchmark::State& state) {
  wide::run_baseline_only(state.range(0) == 0);
  state.SetLabel(std::string(wide::kernels()));
}

void BM_ExtractKitFrom60sLoop(benchmark::State& state) {
  use_kernels(state);
  setenv("TEMBRIX_BREAKER_MODEL", (models() / "full.bin").c_str(), 1);
  const auto loop = extract_test::make_loop(30);
  test_support::TempDir kits("extract-bench-kits");
  ex::model::forget();
  if (!ex::model::get({})) state.SkipWithError("model");
  ex::Slot slot;
  for (auto _ : state) {
    auto job = ex::start(slot, loop.mix, "Bench Kit", "bench", std::nullopt, {}, kits.path(), 44100);
    if (!job) {
      state.SkipWithError(job.error().c_str());
      break;
    }
    while (!(*job)->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
BENCHMARK(BM_ExtractKitFrom60sLoop)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SplitterForwardPass(benchmark::State& state) {
  std::ifstream f(models() / "full.bin", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  auto net = ex::net::Net::from_bytes(bytes);
  if (!net) {
    state.SkipWithError(net.error().c_str());
    return;
  }
  use_kernels(state);
  std::vector<float> plane(ex::net::k_plane, 0.5f);
  // As a separation worker runs its passes: each one reuses the memory of the one before.
  ex::net::Scratch scratch;
  for (auto _ : state) benchmark::DoNotOptimize(net->forward(plane, &scratch));
}
BENCHMARK(BM_SplitterForwardPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// The matrix product's rate with each kernel, side by side: the shape of the network's widest
// 3 × 3 convolution band (24 outputs, 216 patch rows, 256 × 640 cells) and a large square
// product. GFLOP/s in the "flops" counter; kernel 0 is the baseline, 1 AVX2 with fused
// multiply-adds (the baseline again on a processor without them). Then each level's 3 × 3
// convolution as the forward pass runs it (a band of four rows) and with eight bands in one
// product, with the chosen kernel: the wider products run no faster.
void BM_WideMatmul(benchmark::State& state) {
  wide::run_baseline_only(false);
  const std::string_view kernel = state.range(0) == 0 ? "baseline" : "avx2";
  const std::size_t m = std::size_t(state.range(1)), k = std::size_t(state.range(2)),
                    n = std::size_t(state.range(3));
  std::vector<float> a(m * k), b(k * n), c(m * n);
  auto fill = [seed = 1u](std::vector<float>& v) mutable {
    for (float& x : v) {
      seed = seed * 1664525u + 1013904223u;
      x = float(seed >> 8) / float(1 << 24) - 0.5f;
    }
  };
  fill(a);
  fill(b);
  for (auto _ : state) {
    wide::matmul_with(kernel, {a.data(), m, k, k}, {b.data(), k, n, n}, {c.data(), m, n, n});
    benchmark::DoNotOptimize(c.data());
  }
  state.SetLabel(state.range(0) == 0 ? "baseline" : std::string(wide::kernels()));
  state.counters["flops"] = benchmark::Counter(2.0 * double(m * k * n) * double(state.iterations()),
                                               benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_WideMatmul)
    ->ArgsProduct({{0, 1}, {24}, {216}, {256 * 640}})
    ->ArgsProduct({{0, 1}, {2048}, {2048}, {2048}})
    ->Args({1, 24, 216, 1024})
    ->Args({1, 24, 216, 8192})
    ->Args({1, 48, 432, 512})
    ->Args({1, 48, 432, 4096})
    ->Args({1, 96, 864, 256})
    ->Args({1, 96, 864, 2048})
    ->Args({1, 192, 1728, 128})
    ->Args({1, 192, 1728, 1024})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
