// Speed of the export's file side in multiples of real time, on three minutes of stereo at
// 48 kHz: the loudness measurement with true peak, and writing WAV 24-bit, FLAC 24-bit and
// MP3 320 kbit/s (MP3 includes its read-back and measurement from the file). Then the
// encoding alone (quantising and writing, no measurement; the WAV in one pass) beside sox
// writing the same 24-bit WAV from a float one and flac -5 encoding the same 24-bit WAV, each
// timed as processor time (the tools' as their process's), so a loaded machine moves both
// alike.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "engine/analysis/loudness.h"
#include "engine/analysis/true_peak.h"
#include "engine/export/audio_file.h"
#include "engine/export/flac_file.h"
#include "engine/export/mp3_encoder.h"
#include "engine/export/quantize.h"
#include "engine/export/wav_file.h"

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

// A folder of this process's own under the temporary folder, removed at exit.
const std::filesystem::path& work_dir() {
  struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tembrix_encode_bench_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() { std::filesystem::remove_all(path); }
  };
  static const Dir dir;
  return dir.path;
}

double process_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double children_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The song as the encoders get it: a float WAV for sox, a quantised 24-bit WAV for flac.
std::string source_file(int bits) {
  const std::string path = (work_dir() / ("source" + std::to_string(bits) + ".wav")).string();
  if (!std::filesystem::exists(path)) {
    std::vector<float> l = song().left, r = song().right;
    if (bits == 24) export_::quantize(l, r, 24, false);
    if (!export_::write_wav(path, l, r, bits, kRate, {})) return {};
  }
  return path;
}

void encode(benchmark::State& state, export_::Format format) {
  const std::string path =
      (work_dir() / (format == export_::Format::Wav ? "ours.wav" : "ours.flac")).string();
  export_::Tags tags;
  tags.title = "Benchmark";
  for (auto _ : state) {
    std::vector<float> l = song().left, r = song().right;
    const double start = process_seconds();
    // As the export does it: both quantise while they write.
    util::Status st;
    if (format == export_::Format::Wav) {
      st = export_::quantize_write_wav(path, l, r, 24, false, kRate, tags);
    } else {
      st = export_::write_flac(path, l, r, 24, false, kRate, tags);
    }
    state.SetIterationTime(process_seconds() - start);
    if (!st) state.SkipWithError(st.error().c_str());
  }
  set_realtime_counter(state);
}

// Runs `command` with the source file after `before` and the output file after `between`.
void tool(benchmark::State& state, int source_bits, const std::string& before, const std::string& between,
          const char* out_name) {
  const std::string in = source_file(source_bits);
  const std::string out = (work_dir() / out_name).string();
  const std::string command = before + " '" + in + "' " + between + " '" + out + "' > /dev/null 2>&1";
  for (auto _ : state) {
    const double start = children_seconds();
    const int status = std::system(command.c_str());
    state.SetIterationTime(children_seconds() - start);
    if (in.empty() || status != 0) {
      state.SkipWithError("the tool is missing or failed");
      break;
    }
  }
  set_realtime_counter(state);
}

void BM_EncodeWav24(benchmark::State& state) { encode(state, export_::Format::Wav); }
void BM_SoxWav24(benchmark::State& state) { tool(state, 32, "sox -D -q", "-b 24", "sox.wav"); }
void BM_EncodeFlac24(benchmark::State& state) { encode(state, export_::Format::Flac); }
void BM_Flac5(benchmark::State& state) { tool(state, 24, "flac -5 -s -f", "-o", "flac.flac"); }
BENCHMARK(BM_EncodeWav24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_SoxWav24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_EncodeFlac24)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_Flac5)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
