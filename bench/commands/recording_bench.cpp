// A 60 s recording pass of 32 stereo inputs at 48 kHz on the null driver with 64-frame
// buffers, clocked as fast as the test clock allows. Reports whether any block was dropped
// (recorded frames against frames played), the 99.9th percentile of one device cycle (input
// and output callbacks) against the 64-frame block (goal: under 10 %), and the time to
// finish the pass: latency compensation, 32 stereo WAV files written, clips made (goal:
// under 2 s). The cycle is timed twice: on the wall clock (which also counts every moment the
// benchmark thread was preempted, by the recorder thread when both share one core or by
// other load) and on the thread's own CPU clock (the work the cycle itself did). The cycles
// run with realtime scheduling where the system allows it, as a driver's callback thread does
// ("realtime" says whether they did). Every hundred cycles the clock waits while the recorder
// thread is far behind (see recbench_pace); the time waited is reported as paced_s.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "engine/commands/core_commands.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/io/io_thread.h"
#include "engine/io/start.h"
#include "engine/io_driver/null_host.h"
#include "engine/model/project.h"
#include "tests/support/commands_engine.h"
#include "tests/support/temp_dir.h"

namespace {

using io_driver::NullHardware;

constexpr double k_rate = 48000;

// The command library's engine with the audio io layer's services.
std::shared_ptr<engine::Engine> recording_engine() {
  auto table = commands::CommandTable::make(test_support::commands_list());
  engine::EngineServices services;
  services.commands = std::move(table.value());
  commands::add_services(services);
  io::add_services(services);
  return engine::Engine::create(k_rate, false, std::move(services));
}
constexpr std::uint32_t k_block = 64;
constexpr std::size_t k_tracks = 32;
constexpr std::size_t k_inputs = 2 * k_tracks;
constexpr std::size_t k_cycles = static_cast<std::size_t>(60 * k_rate / k_block);

// Gives this thread realtime scheduling, as the audio drivers give their callback threads;
// answers whether the system allowed it (without, ordinary load can preempt a cycle and the
// wall-clock figures measure that load instead).
bool recbench_realtime() {
  sched_param param{};
  param.sched_priority = 70;
  return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

// Back to normal scheduling, for what runs after the timed cycles.
void recbench_normal() {
  sched_param param{};
  pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

// This thread's CPU time in microseconds.
double recbench_thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double recbench_p999(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(0.999 * v.size()))];
}

// Waits while the recorder thread is more than a quarter second of audio behind; answers the
// seconds waited. The manual clock runs the device many times faster than real time, and a
// recorder that wakes every 15 ms may then fall behind by more than the record ring holds
// (four seconds of audio) on a loaded machine, where fresh pages for the recording are slow
// to come by. At the device's own pace it is never more than a few blocks behind.
double recbench_pace(io::Shared& sh) {
  constexpr std::size_t k_behind = k_inputs * static_cast<std::size_t>(k_rate / 4);
  const auto t0 = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::lock_guard lock(sh.rec_rx.mutex);
      if (!sh.rec_rx.value || sh.rec_rx.value->size() <= k_behind) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Record32Stereo60s(benchmark::State& st) {
  // The null device's feed queue grows by a few MB every hundred cycles and empties again;
  // left to itself, malloc hands that memory back to the kernel from inside a timed cycle
  // (a few milliseconds of page unmapping that no real device callback does).
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  for (auto _ : st) {
    test_support::TempDir dir("tembrix-recbench");
    NullHardware& hw = NullHardware::instance();
    hw.reset();
    hw.set_clock(io_driver::NullClock::manual);
    io_driver::NullDeviceSpec spec;
    spec.name = "Bench interface";
    spec.input_channels = k_inputs;
    spec.buffer_range = io_driver::BufferRange{16, 8192};
    hw.add_device(spec);
    auto engine = recording_engine();
    {
      engine::StateGuard state = engine->lock_state();
      state->project.path = dir.path().string();
      for (std::size_t i = 0; i < k_tracks; ++i) {
        model::Track t = model::Track::new_(model::TrackKind::audio, "In " + std::to_string(i + 1), i);
        t.armed = true;
        t.input = {2 * i, 2 * i + 1};
        state->project.tracks.push_back(std::move(t));
      }
      engine::sync_graph(*state, engine->shared());
    }
    io::AudioConfig c;
    c.driver = "null";
    c.input = spec.name;
    c.output = spec.name;
    c.buffer_size = k_block;
    if (!io::configure_audio(*engine, c)) {
      st.SkipWithError("cannot open the null device");
      return;
    }
    if (!engine->command("transport_record", nlohmann::json::object())) {
      st.SkipWithError("cannot start recording");
      return;
    }
    // A different slow ramp on every input, fed a hundred buffers at a time.
    std::vector<double> feed(100 * k_block * k_inputs);
    std::vector<double> times, cpu_times;
    times.reserve(k_cycles);
    cpu_times.reserve(k_cycles);
    double paced_s = 0;
    const bool realtime = recbench_realtime();
    for (std::size_t cycle = 0; cycle < k_cycles; ++cycle) {
      if (cycle % 100 == 0) {
        for (std::size_t i = 0; i < feed.size(); ++i) feed[i] = 0.001 * static_cast<double>(i % k_inputs);
        hw.feed(spec.name, feed);
        // The null device keeps what it played for a test to take; nobody takes it here.
        hw.take_played(spec.name);
        paced_s += recbench_pace(engine->shared());
      }
      const double c0 = recbench_thread_cpu_us();
      const auto t0 = std::chrono::steady_clock::now();
      hw.run(1);
      cpu_times.push_back(recbench_thread_cpu_us() - c0);
      times.push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    if (realtime) recbench_normal();
    const auto t0 = std::chrono::steady_clock::now();
    auto r = engine->command("transport_stop", nlohmann::json::object());
    const double finish_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r || (*r)["clips"].size() != k_tracks) {
      st.SkipWithError("the pass did not make one clip per track");
      return;
    }
    const double latency = (*r)["latency_compensated_samples"].get<double>();
    const double length = (*r)["clips"][0]["length"].get<double>();
    const double dropped = static_cast<double>(k_cycles * k_block) - latency - length * k_rate;
    std::sort(times.begin(), times.end());
    const double p999 = times[std::min(times.size() - 1, static_cast<std::size_t>(0.999 * times.size()))];
    st.counters["dropped_frames"] = dropped;
    st.counters["cycle_median_us"] = times[times.size() / 2];
    st.counters["cycle_p99_us"] = times[static_cast<std::size_t>(0.99 * times.size())];
    st.counters["cycle_p999_us"] = p999;
    st.counters["cycle_p999_of_block"] = p999 / (1e6 * k_block / k_rate);
    const double cpu_p999 = recbench_p999(cpu_times);
    st.counters["cycle_cpu_median_us"] = cpu_times[cpu_times.size() / 2];
    st.counters["cycle_cpu_p999_us"] = cpu_p999;
    st.counters["cycle_cpu_p999_of_block"] = cpu_p999 / (1e6 * k_block / k_rate);
    st.counters["finish_s"] = finish_s;
    st.counters["paced_s"] = paced_s;
    st.counters["realtime"] = realtime ? 1 : 0;
    engine->io().stop();
    for (int i = 0; i < 1000 && engine->io().send(io::Request{io::Devices{}}); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}
BENCHMARK(BM_Record32Stereo60s)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
