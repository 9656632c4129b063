// Speed of the export's file side in multiples of real time, on three minutes of stereo at
// 48 kHz: the loudness measurement with true peak, and writing WAV 24-bit, FLAC 24-bit and
// MP3 320 kbit/s (MP3 includes its read-back and measurement from the file).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/export/audio_file.h"
#include "engine/export/mp3_encoder.h"

namespace {

constexpr double kRate = 48000.0;
constexpr double kSeconds = 180.0;

struct Song {
  std::vector<float> left, right;
};

// Noise under moving chords: realistic work for the encoders, which do little on pure tones.
const Song& song() {
  static const Song s = [] {
    Song out;
    const auto n = static_cast<std::size_t>(kSeconds * kRate);
    out.left.resize(n);
    out.right.resize(n);
    unsigned seed = 99;
    for (std::size_t i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (seed >> 8) / double(1 << 24) * 2 - 1;
      const double t = i / kRate;
      const double root = 110.0 * std::pow(2.0, static_cast<int>(t / 2) % 5 / 12.0);
      const double chord = std::sin(2 * std::numbers::pi * root * t) +
                           0.6 * std::sin(2 * std::numbers::pi * root * 1.5 * t) +
                           0.3 * std::sin(2 * std::numbers::pi * root * 4 * t);
      out.left[i] = static_cast<float>(0.2 * chord + 0.05 * noise);
      out.right[i] = static_cast<float>(0.2 * chord * 0.8 - 0.05 * noise);
    }
    return out;
  }();
  return s;
}

void set_realtime_counter(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LoudnessAndTruePeak(benchmark::State& state) {
  const Song& s = song();
  for (auto _ : state) {
    const auto l = analysis::loudness(s.left, s.right, static_cast<float>(kRate));
    const float tp = std::max(analysis::true_peak(s.left), analysis::true_peak(s.right));
    benchmark::DoNotOptimize(l);
    benchmark::DoNotOptimize(tp);
  }
  set_realtime_counter(state);
}
BENCHMARK(BM_LoudnessAndTruePeak)->Unit(benchmark::kMillisecond)->UseRealTime();

void write_file(benchmark::State& state, export_::Format format, const char* ext) {
  if (format == export_::Format::Mp3 && !export_::mp3_available()) {
    state.SkipWithError("the MP3 encoder library is not installed");
    return;
  }
  const Song& s = song();
  const auto dir =
      std::filesystem::temp_directory_path() / ("tembrix_export_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  export_::Encoding e;
  e.format = format;
  e.bit_depth = 24;
  e.mp3_mode = export_::Mp3Mode::Cbr;
  e.tags.title = "Benchmark";
  const std::string path = (dir / (std::string("song.") + ext)).string();
  for (auto _ : state) {
    auto w = export_::write_audio_file(path, s.left, s.right, e, false, kRate);
    if (!w) state.SkipWithError(w.error().c_str());
    benchmark::DoNotOptimize(w);
  }
  set_realtime_counter(state);
  std::filesystem::remove_all(dir);
}

void BM_WriteWav24(benchmark::State& state) { write_file(state, export_::Format::Wav, "wav"); }
void BM_WriteFlac24(benchmark::State& state) { write_file(state, export_::Format::Flac, "flac"); }
void BM_WriteMp3Cbr320(benchmark::State& state) { write_file(state, export_::Format::Mp3, "mp3"); }
BENCHMARK(BM_WriteWav24)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteFlac24)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_WriteMp3Cbr320)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
