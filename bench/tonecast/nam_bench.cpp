// Every capture in the shared data folder (TEMBRIX_NAM_DATA overrides it) at 48 kHz in 64-frame
// blocks, with a synthetic LSTM of one layer of 24 and a plain 64-tap FIR beside them for
// scale. The "x_realtime" counter is seconds of audio per second of run time on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "engine/nam/capture.h"
#include "engine/nam/net.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t k_block = 64;
constexpr double k_rate = 48000;

// The fixed seed restarts on each call, so every run and every net gets the same samples, scaled
// by `level`.
std::vector<float> bench_noise(std::size_t n, float level) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> d(-level, level);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// Call it after the timing loop, when the iteration count is final. One block is 64 / 48000 s,
// about 1.33 ms, so 10 microseconds a block reads as about 133.
void report(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * k_block / k_rate, benchmark::Counter::kIsRate);
}

// The registered benchmark shares ownership of `net`, which keeps it alive after register_all
// returns; repeated runs use the same object.
void bench_net(benchmark::State& state, std::shared_ptr<tonecast::nam::Net> net) {
  const auto in = bench_noise(k_block, 0.3f);
  std::vector<float> out(k_block);
  for (auto _ : state) {
    net->network->process(in.data(), out.data(), k_block);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state);
}

void BM_Fir64(benchmark::State& state) {
  const auto taps = bench_noise(64, 0.1f);
  const auto in = bench_noise(k_block, 0.3f);
  // Each sample is stored twice, 64 apart, so the last 64 always lie in one unbroken stretch from
  // `pos`, newest first, and the inner loop needs no wrap.
  std::vector<float> history(2 * 64, 0.0f), out(k_block);
  std::size_t pos = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < k_block; ++i) {
      // Steps backwards: the first sample goes to 63 and 127, the next to 62 and 126, which leaves
      // the earlier one at pos + 1 for taps[1].
      pos = (pos == 0 ? 64 : pos) - 1;
      history[pos] = history[pos + 64] = in[i];
      float sum = 0;
      for (std::size_t k = 0; k < 64; ++k) sum += taps[k] * history[pos + k];
      out[i] = sum;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  report(state);
}
BENCHMARK(BM_Fir64);

// Null when the text does not parse or the net cannot be built; callers then register nothing for
// it.
std::shared_ptr<tonecast::nam::Net> build_text(const std::string& text, const std::string& path) {
  auto capture = tonecast::nam::Capture::parse(text, path);
  if (!capture) return nullptr;
  auto net = tonecast::nam::Net::build(*capture);
  return net ? std::make_shared<tonecast::nam::Net>(std::move(net.value())) : nullptr;
}

void register_all() {
  const std::size_t h = 24;
  // Gate and candidate weights, their biases, the initial hidden and cell states, then the output
  // weights and bias: 2400 + 96 + 48 + 25 = 2569 for h = 24.
  const std::size_t lstm_weights = 4 * h * (1 + h) + 4 * h + 2 * h + h + 1;
  const nlohmann::json lstm = {{"architecture", "LSTM"},
                               {"config", {{"num_layers", 1}, {"input_size", 1}, {"hidden_size", h}}},
                               {"weights", bench_noise(lstm_weights, 0.3f)}};
  if (auto net = build_text(lstm.dump(), "lstm_1x24.nam"))
    benchmark::RegisterBenchmark("Nam/lstm_1x24 (synthetic)", bench_net, net);

  const char* env = std::getenv("TEMBRIX_NAM_DATA");
  const fs::path folder = env ? fs::path(env) : fs::path(TEMBRIX_NAM_DATA);
  std::vector<fs::path> files;
  std::error_code ec;
  // With `ec`, a folder that cannot be opened gives an empty loop instead of an exception, and the
  // synthetic cases still run.
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".nam") files.push_back(e.path());
  // Directory order is unspecified; sorting keeps the report's order stable.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    if (auto net = build_text(s.str(), path.string()))
      benchmark::RegisterBenchmark(("Nam/" + path.filename().string()).c_str(), bench_net, net);
  }
}

}  // namespace

// Captures are found at run time, so they must be registered after the flags are read and before
// the run. A filter does not spare their loading.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
