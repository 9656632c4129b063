// Stretching 60 s of stereo 48 kHz music by 1.25 with each engine, on one core, as a
// multiple of real time (seconds of source per second of computing, counter "x_realtime").
// Beside them the rubberband command-line program on the same file and ratio when it is
// installed (Debian rubberband-cli); it is skipped otherwise. Run pinned to one core, e.g.
// `taskset -c 3 build/bench/stretch/stretch_bench`, so the outside program gets one too.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/media/wav_writer.h"
#include "engine/stretch/job.h"
#include "engine/stretch/render.h"
#include "tests/support/commands_engine.h"
#include "tests/support/signals.h"

namespace {

constexpr double k_rate = 48000;
constexpr double k_seconds = 60;
constexpr double k_ratio = 1.25;

// Chords, a bass line and a drum pattern at 120 bpm: material with both tones and attacks.
const stretch::Channels& music() {
  static const stretch::Channels audio = [] {
    const auto n = static_cast<std::size_t>(k_seconds * k_rate);
    std::vector<float> left(n, 0.0f);
    const int chord[] = {60, 64, 67, 71};
    for (int note : chord) {
      const std::vector<int> line(static_cast<std::size_t>(k_seconds / 2), note);
      const std::vector<float> part = test_signals::notes(line, 2.0, k_rate, 0.08);
      for (std::size_t i = 0; i < std::min(n, part.size()); ++i) left[i] += part[i];
    }
    for (double t = 0; t < k_seconds - 0.5; t += 0.5) {
      test_signals::add_hit(
          left, static_cast<int>(t * 2) % 2 == 0 ? test_signals::Drum::kick : test_signals::Drum::snare, t,
          k_rate, 0.5);
      test_signals::add_hit(left, test_signals::Drum::hat, t + 0.25, k_rate, 0.2);
    }
    std::vector<float> right = left;
    const std::vector<float> air = test_signals::noise(n, 0.01, 7);
    for (std::size_t i = 0; i < n; ++i) right[i] += air[i];
    return stretch::Channels{std::move(left), std::move(right)};
  }();
  return audio;
}

void stretch_job(benchmark::State& state, stretch::Mode mode) {
  const stretch::Channels& in = music();
  stretch::cmds::Description d;
  d.source_asset = "bench";
  d.source_length = k_seconds;
  d.length = k_seconds * k_ratio;
  d.mode = mode;
  auto job = stretch::cmds::make_job(d, in, k_rate);
  if (!job) {
    state.SkipWithError(job.error().c_str());
    return;
  }
  // FFT plans are made once per process (and kept by FFTW): a short render first, so the
  // figure is the steady cost of a render.
  static const bool planned = [&] {
    stretch::cmds::Description shortened = d;
    shortened.source_length = 2;
    shortened.length = 2 * k_ratio;
    if (auto warm = stretch::cmds::make_job(shortened, in, k_rate)) stretch::cmds::run_job(*warm);
    return true;
  }();
  benchmark::DoNotOptimize(planned);
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    stretch::cmds::Rendered out = stretch::cmds::run_job(*job);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(out.channels.data());
  }
  state.counters["x_realtime"] = k_seconds * static_cast<double>(state.iterations()) / seconds;
}

// The polyphonic stretch as a user gets it: `clip_stretch` through the engine's command, with
// the render, the new asset and the edit; the clip goes back to its source between runs.
void clip_stretch_command(benchmark::State& state) {
  const stretch::Channels& in = music();
  auto eng = test_support::commands_engine(k_rate);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tembrix-stretch-bench-" + std::to_string(getpid()));
  setenv("TEMBRIX_LIBRARY_DIR", (dir / "library").c_str(), 1);
  auto audio = std::make_shared<graph::AudioSource>();
  audio->channels = in;
  audio->sample_rate = k_rate;
  eng->put_audio("ast_music", audio);
  auto added = commands::edit(*eng, [](engine::EngineState& s) -> commands::CmdResult {
    model::Track t = model::Track::new_(model::TrackKind::audio, "Music", s.project.tracks.size());
    model::Clip c = model::Clip::audio("music", "ast_music", 0.0, k_seconds);
    c.id = "clip_music";
    t.clips.push_back(std::move(c));
    s.project.tracks.push_back(std::move(t));
    return nlohmann::json::object();
  });
  if (!added.ok()) {
    state.SkipWithError("the clip could not be added");
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto r = eng->command("clip_stretch", {{"clip", "clip_music"}, {"ratio", k_ratio}, {"mode", "poly"}});
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok()) {
      state.SkipWithError("clip_stretch failed");
      break;
    }
    if (!eng->command("clip_stretch", {{"clip", "clip_music"}, {"reset", true}}).ok()) {
      state.SkipWithError("the reset failed");
      break;
    }
  }
  std::filesystem::remove_all(dir);
  state.counters["x_realtime"] = k_seconds * static_cast<double>(state.iterations()) / seconds;
}

bool on_path(const char* program) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::string rest = path;
  for (std::size_t at = 0; at <= rest.size();) {
    const std::size_t end = std::min(rest.find(':', at), rest.size());
    if (access((std::filesystem::path(rest.substr(at, end - at)) / program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

void rubberband(benchmark::State& state) {
  if (!on_path("rubberband")) {
    state.SkipWithError("rubberband is not installed (Debian rubberband-cli)");
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tembrix-stretch-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const stretch::Channels& in = music();
  const std::vector<std::span<const float>> channels(in.begin(), in.end());
  if (auto written = media::write_wav(dir / "in.wav", channels, 32, k_rate); !written) {
    state.SkipWithError(written.error().c_str());
    return;
  }
  const std::string command = "rubberband -q -t " + std::to_string(k_ratio) + " '" +
                              (dir / "in.wav").string() + "' '" + (dir / "out.wav").string() +
                              "' >/dev/null 2>&1";
  double seconds = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(command.c_str());
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (rc != 0) state.SkipWithError("rubberband failed");
  }
  std::filesystem::remove_all(dir);
  state.counters["x_realtime"] = k_seconds * static_cast<double>(state.iterations()) / seconds;
}

}  // namespace

BENCHMARK_CAPTURE(stretch_job, poly, stretch::Mode::poly)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(stretch_job, rhythmic, stretch::Mode::rhythmic)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(stretch_job, auto_, stretch::Mode::auto_)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(clip_stretch_command)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(rubberband)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
