// Breaker playing a dense pattern on a 16-pad, 3-mic kit (close, overhead and room, two round
// robins per pad), about 32 voices sounding, at 48 kHz in 64-frame blocks. x_realtime is how
// many times faster than real time one core renders it. The kit is synthesised into a scratch
// folder once per run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "engine/dsp/breaker/library/flac24.h"
#include "engine/dsp/breaker/sampler.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A decaying noise hit, `seconds` long.
std::vector<float> hit(uint32_t seed, double seconds, double decay_s) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> x(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = 0.8f * noise(random) * static_cast<float>(std::exp(-static_cast<double>(i) / (decay_s * 48000)));
  return x;
}

const fs::path& bench_kit() {
  static test_support::TempDir dir("breaker-bench");
  static const bool made = [] {
    json pads = json::array();
    const char* mics[3] = {"close", "overhead", "room"};
    for (int p = 0; p < 16; ++p) {
      json rrs = json::array();
      for (int r = 0; r < 2; ++r) {
        json files = json::object();
        for (int m = 0; m < 3; ++m) {
          const std::string name =
              "samples/p" + std::to_string(p) + "r" + std::to_string(r) + mics[m] + ".flac";
          const auto a = hit(static_cast<uint32_t>(p * 10 + r * 3 + m), 3.0, 0.8);
          const std::vector<std::vector<float>> ch =
              m == 1 ? std::vector<std::vector<float>>{a, hit(99 + p, 3.0, 0.8)}
                     : std::vector<std::vector<float>>{a};
          (void)dsp::breaker::library::write_flac24((dir.path() / name).string(), ch, 48000);
          files[mics[m]] = name;
        }
        rrs.push_back({{"files", files}});
      }
      pads.push_back({{"note", 36 + p},
                      {"name", "Pad " + std::to_string(p)},
                      {"layers", {{{"vel", {1, 127}}, {"rr", rrs}}}}});
    }
    std::ofstream(dir.path() / "kit.json")
        << json{{"name", "Bench"}, {"mics", {"close", "overhead", "room"}}, {"pads", pads}}.dump();
    return true;
  }();
  (void)made;
  return dir.path();
}

void BM_BreakerDensePattern(benchmark::State& state) {
  const bool bus = state.range(0) != 0;
  dsp::breaker::sampler::Breaker dev;
  dev.prepare(48000, 64);
  dev.set_offline(true);
  dev.set_state(json{{"kit", bench_kit().string()}}.dump());
  if (bus) dev.set_params({{"glue", 0.4}, {"room", 0.3}, {"bus_low_db", 2.0}, {"parallel", 0.3}});
  std::vector<float> l(64), r(64);
  dsp::BlockCtx ctx;
  std::vector<dsp::MidiEvent> events(1);
  // Prime: every pad twice.
  for (int i = 0; i < 32; ++i) {
    events[0] = {0, {0x90, static_cast<uint8_t>(36 + i % 16), 100}, 3};
    ctx.events = events;
    dev.process(l, r, ctx);
  }
  uint64_t block = 0;
  std::size_t voices = 0;
  for (auto _ : state) {
    // A hit every fourth block (about 190 per second) keeps about 32 voices sounding.
    const bool on = block % 4 == 0;
    events[0] = {
        0, {0x90, static_cast<uint8_t>(36 + (block / 4) % 16), static_cast<uint8_t>(70 + block % 50)}, 3};
    ctx.events = on ? std::span<const dsp::MidiEvent>(events) : std::span<const dsp::MidiEvent>();
    dev.process(l, r, ctx);
    benchmark::DoNotOptimize(l.data());
    voices += dev.active_voices();
    ++block;
  }
  state.counters["voices"] = static_cast<double>(voices) / static_cast<double>(std::max<uint64_t>(block, 1));
  state.counters["x_realtime"] =
      benchmark::Counter(64.0 / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BreakerDensePattern)->ArgNames({"bus"})->Arg(0)->Arg(1);

}  // namespace
BENCHMARK_MAIN();
