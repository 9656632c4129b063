// Kit extraction end to end: a 60 s stereo drum loop through a splitter model of full size
// with random weights (from scripts/breaker/make_split_models.py --full), the separation,
// hit finding and kit writing, as the background job runs them. Run it on four cores
// (taskset -c 2-5); the target is 10 s. A second case times one forward pass of the network,
// whose matrix products are nearly all its work.
#include <benchmark/benchmark.h>

#include <Eigen/Core>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/content/extract/job.h"
#include "engine/content/extract/model.h"
#include "engine/content/extract/net.h"
#include "tests/extract/drum_loop.h"
#include "tests/support/temp_dir.h"

namespace {

namespace ex = content::extract;

const std::filesystem::path& models() {
  static test_support::TempDir dir("extract-bench");
  static const bool made = extract_test::write_models(dir.path(), "--full");
  (void)made;
  return dir.path();
}

void BM_ExtractKitFrom60sLoop(benchmark::State& state) {
  setenv("TEMBRIX_BREAKER_MODEL", (models() / "full.bin").c_str(), 1);
  const auto loop = extract_test::make_loop(30);
  test_support::TempDir kits("extract-bench-kits");
  ex::model::forget();
  if (!ex::model::get({})) state.SkipWithError("model");
  for (auto _ : state) {
    auto job = ex::start(loop.mix, "Bench Kit", "bench", std::nullopt, {}, kits.path(), 44100);
    if (!job) {
      state.SkipWithError(job.error().c_str());
      break;
    }
    while (!(*job)->finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
BENCHMARK(BM_ExtractKitFrom60sLoop)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SplitterForwardPass(benchmark::State& state) {
  std::ifstream f(models() / "full.bin", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  auto net = ex::net::Net::from_bytes(bytes);
  if (!net) {
    state.SkipWithError(net.error().c_str());
    return;
  }
  std::vector<float> plane(ex::net::k_plane, 0.5f);
  for (auto _ : state) benchmark::DoNotOptimize(net->forward(plane));
}
BENCHMARK(BM_SplitterForwardPass)->Unit(benchmark::kMillisecond)->Iterations(2);

// Eigen's own rate on this machine with the library's flags: the shape of the network's
// widest 3 × 3 convolution band (24 outputs, 216 patch rows, 256 × 640 cells) and a large
// square product. GFLOP/s in the "flops" counter.
void BM_EigenGemm(benchmark::State& state) {
  const long m = state.range(0), k = state.range(1), n = state.range(2);
  using RowMat = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const RowMat a = RowMat::Random(m, k), b = RowMat::Random(k, n);
  RowMat c(m, n);
  for (auto _ : state) {
    c.noalias() = a * b;
    benchmark::DoNotOptimize(c.data());
  }
  state.counters["flops"] = benchmark::Counter(2.0 * m * k * n * state.iterations(),
                                               benchmark::Counter::kIsRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_EigenGemm)->Args({24, 216, 256 * 640})->Args({2048, 2048, 2048})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
