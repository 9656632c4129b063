// The Current chord device on the audio path, and the suggestion command.
//   - 16 held chord keys with strum and the arpeggiator, 256-sample blocks at 48 kHz: the
//     target is at least 1,000 times real time;
//   - the same 16 keys struck again every block (voicing and strum on every block);
//   - current_suggest through the engine's command entry: the target is a p99 under 5 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/commands/edit.h"
#include "engine/dsp/current/current.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/modules/current/current_cmds.h"
#include "tests/support/commands_engine.h"

namespace {

constexpr std::uint32_t k_block = 256;
constexpr double k_rate = 48000;

// The 16 keys: every white and black key of the trigger octave and the next three white keys.
std::vector<dsp::MidiEvent> keys(std::uint8_t status, std::uint8_t velocity) {
  std::vector<dsp::MidiEvent> out;
  for (std::uint8_t k = 48; k < 64; ++k) out.push_back(dsp::MidiEvent{0, {status, k, velocity}, 3});
  return out;
}

// Times one block per iteration and reports the speed against real time and the events made.
void measure(benchmark::State& state, proc::Current& dev, dsp::BlockCtx& ctx, bool advance) {
  std::vector<dsp::MidiEvent> out;
  out.reserve(4096);
  std::uint64_t events = 0;
  for (auto _ : state) {
    out.clear();
    if (advance) ctx.position += k_block;
    dev.process_midi(k_block, ctx, {}, false, out);
    events += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  const auto blocks = static_cast<double>(state.iterations());
  state.counters["x_realtime"] = benchmark::Counter(blocks * k_block / k_rate, benchmark::Counter::kIsRate);
  state.counters["events_per_block"] = static_cast<double>(events) / std::max(blocks, 1.0);
}

void run_held(benchmark::State& state, double arp, double rate) {
  proc::Current dev;
  dev.prepare(static_cast<float>(k_rate), k_block);
  dev.set_params(
      {{"strum_ms", 12}, {"humanize_ms", 4}, {"arp", arp}, {"arp_rate", rate}, {"arp_octaves", 2}});
  std::vector<dsp::MidiEvent> out;
  out.reserve(4096);
  const std::vector<dsp::MidiEvent> press = keys(0x90, 100);
  dsp::BlockCtx ctx;
  ctx.events = press;
  ctx.playing = true;
  dev.process_midi(k_block, ctx, {}, false, out);
  ctx.events = {};
  measure(state, dev, ctx, true);
}

void HeldKeysArpUp(benchmark::State& state) { run_held(state, 1, 0.25); }
void HeldKeysArpChordFastest(benchmark::State& state) { run_held(state, 5, 0.0625); }
BENCHMARK(HeldKeysArpUp)->MinTime(2.0);
BENCHMARK(HeldKeysArpChordFastest)->MinTime(2.0);

void KeysStruckEveryBlock(benchmark::State& state) {
  proc::Current dev;
  dev.prepare(static_cast<float>(k_rate), k_block);
  dev.set_params({{"strum_ms", 2}, {"humanize_ms", 1}, {"humanize_vel", 0.3}});
  std::vector<dsp::MidiEvent> both = keys(0x80, 0);
  for (const auto& e : keys(0x90, 100)) both.push_back(e);
  dsp::BlockCtx ctx;
  ctx.events = both;
  measure(state, dev, ctx, false);
}
BENCHMARK(KeysStruckEveryBlock)->MinTime(2.0);

void Suggest(benchmark::State& state) {
  auto engine = test_support::commands_engine(48000, commands::current::command_list());
  (void)commands::edit(*engine, [](engine::EngineState& st) -> commands::CmdResult {
    model::Track t = model::Track::new_(model::TrackKind::instrument, "Keys", 0);
    st.project.tracks.push_back(std::move(t));
    return nlohmann::json::object();
  });
  (void)engine->command("current_set", {{"track", "Keys"}, {"set", "neo-soul"}});
  const nlohmann::json args{{"track", "Keys"}, {"after", "Fm9"}, {"count", 12}};
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = engine->command("current_suggest", args);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(r);
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  const auto at = [&ms](double q) {
    return ms.empty() ? 0.0 : ms[static_cast<std::size_t>(q * (ms.size() - 1))];
  };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
}
BENCHMARK(Suggest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
