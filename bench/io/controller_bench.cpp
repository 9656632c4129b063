// A mapped controller, from the MIDI input callback to the parameter's new value in the plan
// the output callback renders: the controller is played in, and the output callback runs every
// 256-frame block (5.333 ms at 48 kHz) until the block it renders holds the value. Reports the
// median and the 99th percentile of that time and the share of controller moves that reached the
// audio thread within one block of them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/graph/plan.h"
#include "engine/io/output_state.h"
#include "engine/midi_in/input.h"
#include "engine/midi_route/route.h"
#include "engine/model/project.h"
#include "engine/setup/engine_setup.h"

namespace {

constexpr double k_ctl_rate = 48000.0;
constexpr std::size_t k_ctl_frames = 256;

void BM_ControllerToAudioThread(benchmark::State& st) {
  auto engine = setup::new_engine(k_ctl_rate);
  const std::string track = (*engine->command("track_add", {{"kind", "audio"}, {"name", "Keys"}}))["id"];
  const std::string fx = (*engine->command("fx_add", {{"target", track}, {"type", "utility"}}))["id"];
  {
    engine::StateGuard state = engine->lock_state();
    model::MidiMap map;
    map.cc = 7;
    map.track = track;
    map.plugin = fx;
    map.param = "gain_db";
    map.min = -24;
    map.max = 24;
    state->project.midi_map = {map};
    engine::sync_graph(*state, engine->shared());
  }
  io::Shared& sh = engine->shared();
  auto out = io::OutputState::create(engine->shared_ptr(), 2);
  std::vector<float> buf(k_ctl_frames * 2);
  const std::uint8_t port = midi_route::port_id("Bench Keys");
  const auto block = std::chrono::microseconds(static_cast<long>(1e6 * k_ctl_frames / k_ctl_rate));
  const auto gain_in_plan = [&] {
    const graph::PlanPtr plan = sh.plan.published();
    if (!plan || plan->tracks.empty() || plan->tracks[0].chain_params.empty()) return 1e9;
    const auto& v = plan->tracks[0].chain_params[0]->values;
    const auto it = v.find("gain_db");
    return it == v.end() ? 1e9 : it->second;
  };
  std::vector<double> times;
  std::size_t within = 0;
  std::uint8_t value = 0;
  for (auto _ : st) {
    value = value == 127 ? 0 : 127;
    const double want = value == 127 ? 24.0 : -24.0;
    const std::uint8_t cc[] = {0xB0, 7, value};
    const auto t0 = std::chrono::steady_clock::now();
    midi_in::input_callback(sh, port, cc, 3);
    // The device asks for a block every 5.333 ms; each block renders the newest plan.
    auto next = t0;
    int blocks = 0;
    for (; blocks < 200; ++blocks) {
      std::this_thread::sleep_until(next);
      const bool there = std::abs(gain_in_plan() - want) < 1e-6;
      out->fill(buf.data(), buf.size());
      if (there) break;
      next += block;
    }
    const double us = std::chrono::duration<double, std::micro>(next - t0).count();
    times.push_back(us);
    if (blocks <= 1) ++within;
    benchmark::DoNotOptimize(buf.data());
  }
  std::sort(times.begin(), times.end());
  const auto at = [&](double q) {
    return times[std::min(times.size() - 1, static_cast<std::size_t>(q * times.size()))];
  };
  st.counters["block_us"] = 1e6 * k_ctl_frames / k_ctl_rate;
  st.counters["median_us"] = at(0.5);
  st.counters["p99_us"] = at(0.99);
  st.counters["within_one_block"] = static_cast<double>(within) / static_cast<double>(times.size());
}
BENCHMARK(BM_ControllerToAudioThread)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
